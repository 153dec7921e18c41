#!/usr/bin/python3
"""A second verifier of signed config sets, written from docs/format.md
alone: its own wire decoder, its own policy and key-file readers, and the
key and signature rules that python3-cryptography leaves out (keys of small
order or outside the prime-order subgroup, R of small order, S not
canonical) applied here before the package verifies.

    verifier.py --set DIR --keys DIR [--min-version N] [--floor-root ROOT]

prints one JSON line: {"verdict": "authentic" or "not_authentic",
"reason": null or the refusal's name, "file_index": null or the entry's
index}.
"""

import argparse
import base64
import errno
import hashlib
import json
import os
import stat
import sys

from cryptography.exceptions import InvalidSignature
from cryptography.hazmat.primitives.asymmetric.ed25519 import Ed25519PublicKey

INFO_NAME = b"ostrel_wifi_firmware_config_info.pb"
SIG_NAME = INFO_NAME + b".sig"
CONTEXT = b"ostrel-wifi-config-info-v1\0"
DER_PREFIX = bytes.fromhex("302a300506032b6570032100")
MAX_INFO = 4194304
MAX_ENTRIES = 4096
MAX_SIGNATURE_FILE = 65536
MAX_KEY_FILE = 65536
MAX_POLICY = 4096
MAX_SET = 67108864
MAX_FLOOR_RECORD = 4096
FLOOR_RECORD = b"data/vendor/firmware/.wifi.floor"


class Refused(Exception):
    def __init__(self, reason, index=None):
        super().__init__(reason)
        self.reason, self.index = reason, index


class Malformed(Exception):
    pass


class TooManyEntries(Exception):
    pass


# --- the wire format ---------------------------------------------------------

def read_varint(data, at):
    value = 0
    for i in range(10):
        if at >= len(data):
            raise Malformed("varint cut")
        byte = data[at]
        at += 1
        value |= (byte & 0x7F) << (7 * i)
        if not byte & 0x80:
            return value, at
    raise Malformed("varint of more than 10 bytes")


def fields(data, count_entries=False):
    """The message's fields in order, as (number, wire type, value): an int
    for a varint, bytes otherwise; groups skipped. With count_entries, more
    than MAX_ENTRIES occurrences of field 2 (length-delimited) raise
    TooManyEntries as soon as they are met."""
    out, at, entries = [], 0, 0
    while at < len(data):
        tag, at = read_varint(data, at)
        number, wire_type = tag >> 3, tag & 7
        if number == 0:
            raise Malformed("field number 0")
        if wire_type == 0:
            value, at = read_varint(data, at)
        elif wire_type == 1 or wire_type == 5:
            width = 8 if wire_type == 1 else 4
            if at + width > len(data):
                raise Malformed("fixed field cut")
            value, at = data[at:at + width], at + width
        elif wire_type == 2:
            length, at = read_varint(data, at)
            if length > len(data) - at:
                raise Malformed("length past the end")
            value, at = data[at:at + length], at + length
            if count_entries and number == 2:
                entries += 1
                if entries > MAX_ENTRIES:
                    raise TooManyEntries()
        elif wire_type == 3:
            at = skip_group(data, at, number)
            continue
        else:
            raise Malformed("wire type %d" % wire_type)  # 4 without its start, 6, 7
        out.append((number, wire_type, value))
    return out


def skip_group(data, at, number):
    while True:
        if at >= len(data):
            raise Malformed("group without its end")
        tag, at = read_varint(data, at)
        inner, wire_type = tag >> 3, tag & 7
        if inner == 0:
            raise Malformed("field number 0")
        if wire_type == 4:
            if inner != number:
                raise Malformed("group ended by another number")
            return at
        if wire_type == 0:
            _, at = read_varint(data, at)
        elif wire_type in (1, 5):
            at += 8 if wire_type == 1 else 4
            if at > len(data):
                raise Malformed("fixed field cut")
        elif wire_type == 2:
            length, at = read_varint(data, at)
            if length > len(data) - at:
                raise Malformed("length past the end")
            at += length
        elif wire_type == 3:
            at = skip_group(data, at, inner)
        else:
            raise Malformed("wire type %d" % wire_type)


def message(data, schema, count_entries=False):
    """schema: number -> (name, wire type, repeated). Unknown numbers and
    wire types other than the schema's are skipped; the last occurrence of
    an optional field wins."""
    found = {name: [] for name, _, repeated in schema.values() if repeated}
    for number, wire_type, value in fields(data, count_entries):
        if number in schema and schema[number][1] == wire_type:
            name, _, repeated = schema[number]
            if repeated:
                found[name].append(value)
            else:
                found[name] = value
    return found


INFO_SCHEMA = {1: ("version", 0, False), 2: ("entries", 2, True), 3: ("compatible", 2, False)}
FILE_SCHEMA = {1: ("name", 2, False), 2: ("sha1", 2, False), 3: ("sha256", 2, False),
               4: ("size", 0, False)}
SIGS_SCHEMA = {1: ("signatures", 2, True)}
SIG_SCHEMA = {1: ("key_id", 2, False), 2: ("signature", 2, False)}
FLOOR_SCHEMA = {1: ("version", 0, False), 2: ("info_sha256", 2, False),
                3: ("keys_digest", 2, False)}


def config_info(data):
    if len(data) > MAX_INFO:
        raise TooManyEntries()
    info = message(data, INFO_SCHEMA, count_entries=True)
    info["entries"] = [message(entry, FILE_SCHEMA) for entry in info["entries"]]
    if "version" in info:
        info["version"] &= 0xFFFFFFFF
    return info


# --- Ed25519 -------------------------------------------------------------------

P = 2**255 - 19
L = 2**252 + 27742317777372353535851937790883648493
D = -121665 * pow(121666, P - 2, P) % P
SQRT_M1 = pow(2, (P - 1) // 4, P)


def edwards_add(a, b):
    (x1, y1, z1, t1), (x2, y2, z2, t2) = a, b
    aa = (y1 - x1) * (y2 - x2) % P
    bb = (y1 + x1) * (y2 + x2) % P
    cc = 2 * t1 * t2 * D % P
    dd = 2 * z1 * z2 % P
    e, f, g, h = bb - aa, dd - cc, dd + cc, bb + aa
    return e * f % P, g * h % P, f * g % P, e * h % P


def multiply(n, point):
    result = (0, 1, 1, 0)
    while n:
        if n & 1:
            result = edwards_add(result, point)
        point = edwards_add(point, point)
        n >>= 1
    return result


def is_identity(point):
    x, y, z, _ = point
    return x % P == 0 and (y - z) % P == 0


def decompress(encoded):
    """The point of a canonical encoding, or None."""
    value = int.from_bytes(encoded, "little")
    y, sign = value & (2**255 - 1), value >> 255
    if y >= P:
        return None
    xx = (y * y - 1) * pow(D * y * y + 1, P - 2, P) % P
    x = pow(xx, (P + 3) // 8, P)
    if (x * x - xx) % P:
        x = x * SQRT_M1 % P
    if (x * x - xx) % P:
        return None
    if x == 0 and sign:
        return None
    if x & 1 != sign:
        x = P - x
    return x, y, 1, x * y % P


def has_small_order_encoding(encoded):
    y = int.from_bytes(encoded, "little") & (2**255 - 1)
    return y in SMALL_ORDER_Y


def valid_key(raw):
    if has_small_order_encoding(raw):
        return False
    point = decompress(raw)
    return point is not None and not is_identity(multiply(8, point)) and \
        is_identity(multiply(L, point))


def verifies(raw_key, signature, signed):
    if len(signature) != 64:
        return False
    if int.from_bytes(signature[32:], "little") >= L:
        return False
    if has_small_order_encoding(signature[:32]):
        return False
    try:
        Ed25519PublicKey.from_public_bytes(raw_key).verify(signature, signed)
        return True
    except InvalidSignature:
        return False


def order_8_ys():
    """The y of the points of order 8: those whose double is of order 4,
    y = 0. By the doubling formula that is x^2 = -y^2, so on the curve
    d y^4 + 2 y^2 - 1 = 0."""
    ys = set()
    root = sqrt_mod((1 + D) % P)
    inverse_d = pow(D, P - 2, P)
    for y2 in ((-1 + root) * inverse_d % P, (-1 - root) * inverse_d % P):
        y = sqrt_mod(y2)
        if y is not None:
            ys.update({y, P - y})
    return ys


def sqrt_mod(a):
    x = pow(a, (P + 3) // 8, P)
    if (x * x - a) % P:
        x = x * SQRT_M1 % P
    return x if (x * x - a) % P == 0 else None


# The y (the low 255 bits of an encoding) of every point of order 1, 2, 4
# or 8, and the two encodings of 0 and 1 at or above p: refused whatever
# the sign bit.
SMALL_ORDER_Y = {0, 1, P - 1, P, P + 1} | order_8_ys()


# --- files ---------------------------------------------------------------------

def read_regular(dir_fd, name, bound):
    """The bytes of the regular file name below dir_fd, not through a
    symbolic link, or an OSError; EFBIG past bound."""
    st = os.lstat(name, dir_fd=dir_fd)
    if not stat.S_ISREG(st.st_mode):
        raise OSError(errno.EINVAL, "not a regular file")
    fd = os.open(name, os.O_RDONLY | os.O_NOFOLLOW | os.O_NONBLOCK, dir_fd=dir_fd)
    try:
        if os.fstat(fd).st_size > bound:
            raise OSError(errno.EFBIG, "too large")
        data = b""
        while True:
            chunk = os.read(fd, 1 << 20)
            if not chunk:
                break
            data += chunk
            if len(data) > bound:
                raise OSError(errno.EFBIG, "too large")
        return data
    finally:
        os.close(fd)


def at_dir(path):
    return os.open(path, os.O_RDONLY | os.O_DIRECTORY)


def read_in(path, bound):
    dir_fd = at_dir(os.path.dirname(path) or b".")
    try:
        return read_regular(dir_fd, os.path.basename(path), bound)
    finally:
        os.close(dir_fd)


def key_of_pem(text):
    begin, end = b"-----BEGIN PUBLIC KEY-----\n", b"-----END PUBLIC KEY-----"
    if not text.startswith(begin):
        return None
    body_end = text.find(end, len(begin))
    if body_end < 0 or text[body_end + len(end):] not in (b"", b"\n"):
        return None
    body = text[len(begin):body_end]
    if not body.endswith(b"\n"):
        return None
    lines = body[:-1].split(b"\n")
    if any(len(line) != 64 for line in lines[:-1]) or not 1 <= len(lines[-1]) <= 64:
        return None
    try:
        der = base64.b64decode(b"".join(lines), validate=True)
    except ValueError:
        return None
    if len(der) != 44 or not der.startswith(DER_PREFIX):
        return None
    raw = der[12:]
    return raw if valid_key(raw) else None


def trusted_keys(keys_dir):
    try:
        names = sorted(n for n in os.listdir(keys_dir) if n.endswith(b".pem"))
    except OSError:
        raise Refused("signature_invalid")
    keys = []
    for name in names:
        try:
            raw = key_of_pem(read_in(os.path.join(keys_dir, name), MAX_KEY_FILE))
        except OSError:
            continue
        if raw is not None and raw not in keys:
            keys.append(raw)
    return keys


def policy_of(keys_dir, distinct):
    threshold, compatible = None, None
    try:
        text = read_in(os.path.join(keys_dir, b"policy"), MAX_POLICY)
    except FileNotFoundError:
        return 1, None
    except OSError:
        raise Refused("policy_invalid")
    for line in text.split(b"\n"):
        if line.strip(b" \t") == b"" or line.startswith(b"#"):
            continue
        key, equals, value = line.partition(b"=")
        if equals and key == b"compatible" and compatible is None and valid_compatible(value):
            compatible = value
        elif (equals and key == b"threshold" and threshold is None and value.isdigit() and
              not value.startswith(b"0") and 1 <= int(value) <= distinct):
            threshold = int(value)
        else:
            raise Refused("policy_invalid")
    return threshold or 1, compatible


def valid_compatible(value):
    return 1 <= len(value) <= 128 and all(0x20 <= b != 0x7F for b in value)


def floor_of(root):
    path = os.path.join(root, b"vendor/firmware", INFO_NAME)
    try:
        info = config_info(read_in(path, MAX_INFO))
    except FileNotFoundError:
        return 0
    except (OSError, Malformed, TooManyEntries):
        raise Refused("floor_unreadable")
    return info.get("version", 0)


def is_hex64(text):
    return len(text) == 64 and all(c in b"0123456789abcdef" for c in text)


def floor_record_of(root):
    """The record's (version, keys digest), None where it does not exist."""
    try:
        record = message(read_in(os.path.join(root, FLOOR_RECORD), MAX_FLOOR_RECORD),
                         FLOOR_SCHEMA)
    except FileNotFoundError:
        return None
    except (OSError, Malformed):
        raise Refused("floor_unreadable")
    digest = record.get("keys_digest", b"")
    if ("version" not in record or not is_hex64(record.get("info_sha256", b"")) or
            not (digest == b"" or is_hex64(digest))):
        raise Refused("floor_unreadable")
    return record["version"] & 0xFFFFFFFF, digest


def keys_digest(key_ids):
    listed = b"".join(i.hex().encode() + b"\n" for i in sorted(set(key_ids)))
    return hashlib.sha256(listed).hexdigest().encode()


def open_listed(set_fd, name):
    """The descriptor of the file name names below the set, by the name
    rules; Refused otherwise."""
    parts = [p for p in name.split(b"/") if p not in (b"", b".")]
    if not parts or name.endswith(b"/"):
        raise OSError(errno.EISDIR, "names no file")
    fd = os.dup(set_fd)
    try:
        for i, part in enumerate(parts):
            st = os.lstat(part, dir_fd=fd)
            if stat.S_ISLNK(st.st_mode):
                raise Refused("file_refused")
            last = i == len(parts) - 1
            if last and not stat.S_ISREG(st.st_mode):
                raise OSError(errno.EINVAL, "not a regular file")
            flags = os.O_RDONLY | os.O_NOFOLLOW | os.O_NONBLOCK | (0 if last else os.O_DIRECTORY)
            next_fd = os.open(part, flags, dir_fd=fd)
            os.close(fd)
            fd = next_fd
        return fd
    except BaseException:
        os.close(fd)
        raise


# --- the check -----------------------------------------------------------------

def check(set_dir, keys_dir, min_version, floor_root):
    floor = min_version
    record = None
    if floor_root is not None:
        floor = max(floor, floor_of(floor_root))
        record = floor_record_of(floor_root)
    try:
        set_fd = at_dir(set_dir)
    except OSError:
        raise Refused("config_info_unreadable")
    try:
        return check_set(set_fd, keys_dir, floor, record)
    finally:
        os.close(set_fd)


def check_set(set_fd, keys_dir, floor, record):
    try:
        stored = read_regular(set_fd, INFO_NAME, MAX_INFO)
        info = config_info(stored)
    except OSError as error:
        raise Refused("too_large" if error.errno == errno.EFBIG else "config_info_unreadable")
    except TooManyEntries:
        raise Refused("too_large")
    except Malformed:
        raise Refused("config_info_invalid")
    if not info["entries"] or "version" not in info:
        raise Refused("config_info_invalid")

    try:
        signatures = message(read_regular(set_fd, SIG_NAME, MAX_SIGNATURE_FILE), SIGS_SCHEMA)
        signatures = [message(s, SIG_SCHEMA) for s in signatures["signatures"]]
    except FileNotFoundError:
        raise Refused("unsigned")
    except (OSError, Malformed):
        raise Refused("signature_invalid")
    ids = [s.get("key_id", b"") for s in signatures]
    if len(set(ids)) != len(ids):
        raise Refused("signature_invalid")
    keys = trusted_keys(keys_dir)
    if not keys:
        raise Refused("signature_invalid")
    threshold, compatible = policy_of(keys_dir, len(keys))
    by_id = {hashlib.sha256(DER_PREFIX + k).digest()[:8]: k for k in keys}
    signed = CONTEXT + stored
    verified = 0
    for signature in signatures:
        key = by_id.get(signature.get("key_id", b""))
        if key is not None and verifies(key, signature.get("signature", b""), signed):
            verified += 1
            if verified >= threshold:
                break
    if verified < threshold:
        raise Refused("signature_invalid" if threshold == 1 else "threshold_not_met")

    if compatible is not None and info.get("compatible") != compatible:
        raise Refused("incompatible")
    if record is not None and record[1] == keys_digest(by_id):
        floor = max(floor, record[0])
    if info["version"] < floor:
        raise Refused("rollback")
    total = 0
    for index, entry in enumerate(info["entries"]):
        if "size" not in entry:
            raise Refused("size_mismatch", index)
        total += entry["size"]
        if total > MAX_SET:
            raise Refused("too_large", index)
    for index, entry in enumerate(info["entries"]):
        check_entry(set_fd, entry, index)


def check_entry(set_fd, entry, index):
    name = entry.get("name", b"").split(b"\0")[0]
    if b".." in name.split(b"/"):
        raise Refused("file_refused", index)
    if "sha256" not in entry:
        raise Refused("file_refused", index)
    try:
        fd = open_listed(set_fd, name.lstrip(b"/"))
    except Refused:
        raise Refused("file_refused", index)
    except OSError:
        raise Refused("file_unreadable", index)
    try:
        if os.fstat(fd).st_size != entry["size"]:
            raise Refused("size_mismatch", index)
        sha256, sha1 = hashlib.sha256(), hashlib.sha1()
        while True:
            chunk = os.read(fd, 1 << 16)
            if not chunk:
                break
            sha256.update(chunk)
            sha1.update(chunk)
    finally:
        os.close(fd)
    if sha256.hexdigest().encode() != entry["sha256"] or \
            sha1.hexdigest().encode() != entry.get("sha1", b""):
        raise Refused("file_mismatch", index)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--set", required=True)
    parser.add_argument("--keys", required=True)
    parser.add_argument("--min-version", type=int, default=0)
    parser.add_argument("--floor-root")
    options = parser.parse_args()
    answer = {"verdict": "authentic", "reason": None, "file_index": None}
    try:
        check(os.fsencode(options.set), os.fsencode(options.keys), options.min_version,
              None if options.floor_root is None else os.fsencode(options.floor_root))
    except Refused as refused:
        answer = {"verdict": "not_authentic", "reason": refused.reason,
                  "file_index": refused.index}
    print(json.dumps(answer))


if __name__ == "__main__":
    main()
