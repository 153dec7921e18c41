#!/usr/bin/python3
"""Makes the conformance corpus's trees from the table in cases.py.

    generate.py OUT

OUT (which must not exist, or be a corpus made before) receives one
directory per case, CASE/set/, CASE/keys/ and, for a case with a default
copy, CASE/root/, and OUT/cases.json: each case's name, its verifier
arguments (relative to its directory) and the answer expected. The same
table makes the same bytes on every run: the keys come from fixed seeds and
Ed25519 signatures are deterministic.
"""

import base64
import hashlib
import json
import os
import shutil
import sys

from cryptography.hazmat.primitives import serialization
from cryptography.hazmat.primitives.asymmetric.ed25519 import Ed25519PrivateKey

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cases as table  # noqa: E402

MARKER = ".conformance-corpus"
CONTEXT = b"ostrel-wifi-config-info-v1\0"
DER_PREFIX = bytes.fromhex("302a300506032b6570032100")
INFO_NAME = "ostrel_wifi_firmware_config_info.pb"

# Curve25519 in Edwards form, for the signatures no standard signer makes.
P = 2**255 - 19
L = 2**252 + 27742317777372353535851937790883648493
D = -121665 * pow(121666, P - 2, P) % P
SQRT_M1 = pow(2, (P - 1) // 4, P)
IDENTITY = bytes([1]) + bytes(31)


def point_add(a, b):
    (x1, y1), (x2, y2) = a, b
    t = D * x1 * x2 * y1 * y2 % P
    return ((x1 * y2 + x2 * y1) * pow(1 + t, P - 2, P) % P,
            (y1 * y2 + x1 * x2) * pow(1 - t, P - 2, P) % P)


def scalar_mult(n, point):
    result = (0, 1)
    while n:
        if n & 1:
            result = point_add(result, point)
        point = point_add(point, point)
        n >>= 1
    return result


def encode_point(point):
    x, y = point
    return (y | (x & 1) << 255).to_bytes(32, "little")


def decode_point(encoded):
    value = int.from_bytes(encoded, "little")
    y, sign = value & (2**255 - 1), value >> 255
    xx = (y * y - 1) * pow(D * y * y + 1, P - 2, P) % P
    x = pow(xx, (P + 3) // 8, P)
    if (x * x - xx) % P:
        x = x * SQRT_M1 % P
    if x & 1 != sign:
        x = P - x
    return x, y


BASE = decode_point((4 * pow(5, P - 2, P) % P).to_bytes(32, "little"))


# --- protobuf wire format -------------------------------------------------

def varint(value):
    out = bytearray()
    while True:
        byte = value & 0x7F
        value >>= 7
        if value:
            out.append(byte | 0x80)
        else:
            out.append(byte)
            return bytes(out)


def field(number, wire_type, value):
    """One field: a varint (0), or bytes (2) with their length."""
    tag = varint(number << 3 | wire_type)
    if wire_type == 0:
        return tag + varint(value)
    if wire_type == 2:
        return tag + varint(len(value)) + value
    return tag + value  # 1, 5: fixed bytes; 3, 4: a group's bounds


def encode(fields):
    return b"".join(field(*f) for f in fields)


def raw_fields(described, files=None):
    """Fields written in the table as [number, wire type, value]; a str
    value is UTF-8, {"hex": ...} raw bytes, {"sha256_of": NAME} the hex
    SHA-256 of the set's file NAME."""
    out = []
    for number, wire_type, value in described:
        if isinstance(value, str):
            value = value.encode()
        elif isinstance(value, dict) and "sha256_of" in value:
            value = hashlib.sha256(files[value["sha256_of"]]).hexdigest().encode()
        elif isinstance(value, dict):
            value = bytes.fromhex(value["hex"])
        out.append((number, wire_type, value))
    return out


# --- keys and signatures --------------------------------------------------

def private_key(name):
    return Ed25519PrivateKey.from_private_bytes(hashlib.sha256(b"corpus key " + name.encode()).digest())


def public_key(name):
    return private_key(name).public_key().public_bytes(serialization.Encoding.Raw,
                                                       serialization.PublicFormat.Raw)


def secret_scalar(name):
    seed = private_key(name).private_bytes(serialization.Encoding.Raw,
                                           serialization.PrivateFormat.Raw,
                                           serialization.NoEncryption())
    digest = bytearray(hashlib.sha512(seed).digest()[:32])
    digest[0] &= 248
    digest[31] &= 127
    digest[31] |= 64
    return int.from_bytes(digest, "little")


def pem_of_raw(raw, fold=64):
    body = base64.b64encode(DER_PREFIX + raw).decode()
    lines = [body[i:i + fold] for i in range(0, len(body), fold)]
    return ("-----BEGIN PUBLIC KEY-----\n" + "\n".join(lines) +
            "\n-----END PUBLIC KEY-----\n").encode()


def key_id(raw):
    return hashlib.sha256(DER_PREFIX + raw).digest()[:8]


def challenge(r_bytes, a_bytes, message):
    return int.from_bytes(hashlib.sha512(r_bytes + a_bytes + message).digest(), "little") % L


def mixed_order_key(name):
    """The key plus the point of order 2: outside the prime-order subgroup."""
    x, y = decode_point(public_key(name))
    return encode_point(((P - x) % P, (P - y) % P))


def sign_with_nonce_search(name, a_bytes, message):
    """A signature under a_bytes (the key name's scalar times B plus a small
    torsion point) that the cofactorless equation accepts: a nonce whose
    challenge is even, so that the order-2 point drops out."""
    a = secret_scalar(name)
    for counter in range(256):
        r = int.from_bytes(hashlib.sha512(b"corpus nonce %d " % counter + message).digest(),
                           "little") % L
        r_bytes = encode_point(scalar_mult(r, BASE))
        k = challenge(r_bytes, a_bytes, message)
        if k % 2 == 0:
            return r_bytes + ((r + k * a) % L).to_bytes(32, "little")
    raise RuntimeError("no nonce found")


def signature_of(described, message):
    """The signature a table entry describes, and the key id it carries."""
    by = described.get("by")
    forge = described.get("forge")
    if forge == "identity":
        return IDENTITY + bytes(32)
    if forge == "mixed_order":
        return sign_with_nonce_search(by, mixed_order_key(by), message)
    signature = private_key(by).sign(message)
    if forge is None:
        return signature
    if forge == "s_plus_l":
        s = int.from_bytes(signature[32:], "little") + L
        return signature[:32] + s.to_bytes(32, "little")
    if forge == "r_identity":
        # R the identity, S = k a: [S]B = R + [k]A holds, R of small order.
        a_bytes = public_key(by)
        k = challenge(IDENTITY, a_bytes, message)
        return IDENTITY + (k * secret_scalar(by) % L).to_bytes(32, "little")
    if forge == "flipped":
        return bytes([signature[0] ^ 1]) + signature[1:]
    if forge == "short":
        return signature[:63]
    raise ValueError("unknown forgery " + forge)


def described_key_id(described):
    if "id_hex" in described:
        return bytes.fromhex(described["id_hex"])
    of = described.get("id_of", described.get("by"))
    if of == "identity":
        return key_id(IDENTITY)
    if described.get("forge") == "mixed_order" and "id_of" not in described:
        return key_id(mixed_order_key(of))
    return key_id(public_key(of))


# --- the config-info file --------------------------------------------------

def entry_fields(entry, files):
    content = files.get(entry.get("file"), b"")
    if not isinstance(content, bytes):
        content = b""  # a link or a directory: digests of nothing
    name = entry.get("name", entry.get("file", ""))
    values = {
        1: None if name is None else name.encode(),
        2: hashlib.sha1(content).hexdigest().encode(),
        3: hashlib.sha256(content).hexdigest().encode(),
        4: len(content),
    }
    for number, key in ((1, "name"), (2, "sha1"), (3, "sha256"), (4, "size")):
        if key in entry and key != "name":
            value = entry[key]
            values[number] = value.encode() if isinstance(value, str) else value
    if entry.get("sha256_upper"):
        values[3] = values[3].upper()
    fields = [(n, 0 if n == 4 else 2, v) for n, v in sorted(values.items()) if v is not None]
    if entry.get("reversed"):
        fields.reverse()
    fields += raw_fields(entry.get("extra", []), files)
    return fields


def info_bytes(info, files, order=None):
    fields = []
    if info.get("version", 1) is not None:
        fields.append((1, 0, info.get("version", 1)))
    for entry in info.get("entries", [{"file": "a.conf"}]):
        fields.append((2, 2, encode(entry_fields(entry, files))))
    if info.get("compatible") is not None:
        fields.append((3, 2, info["compatible"].encode()))
    if (order or info.get("order")) == "reversed":
        fields.reverse()
    fields = raw_fields(info.get("prefix", [])) + fields + raw_fields(info.get("suffix", []))
    encoded = encode(fields)
    if "size_to" in info:
        encoded += padding(info["size_to"] - len(encoded))
    return encoded


def padding(size):
    """An unknown length-delimited field (number 15) of exactly size bytes."""
    for header in range(2, 7):
        body = size - header
        if len(field(15, 2, bytes(body))) == size:
            return field(15, 2, bytes(body))
    raise ValueError("no padding of %d bytes" % size)


def signature_file(case, info, files, stored):
    described = case.get("signature_file", {})
    if "raw_hex" in described:
        return bytes.fromhex(described["raw_hex"])
    fields = []
    for sig in case.get("signatures", [{"by": "k1"}]):
        signed = info_bytes(info, files, sig["over"]) if "over" in sig else stored
        entry = []
        if not sig.get("no_id"):
            entry.append((1, 2, described_key_id(sig)))
        entry.append((2, 2, signature_of(sig, CONTEXT + signed)))
        fields.append((1, 2, encode(entry)))
    fields += raw_fields(described.get("suffix", []))
    encoded = encode(fields)
    if "size_to" in described:
        encoded += padding(described["size_to"] - len(encoded))
    return encoded


# --- the tree ---------------------------------------------------------------

def as_bytes(content):
    return content.encode() if isinstance(content, str) else content


def put(path, content):
    """A file, a symbolic link ({"link": target}) or a directory
    ({"dir": true}) at path."""
    if isinstance(content, dict) and "absent" in content:
        return
    os.makedirs(os.path.dirname(path), exist_ok=True)
    if isinstance(content, dict) and "link" in content:
        os.symlink(content["link"], path)
    elif isinstance(content, dict) and "dir" in content:
        os.makedirs(path, exist_ok=True)
    else:
        with open(path, "wb") as out:
            out.write(as_bytes(content))


def key_file(described):
    if isinstance(described, str):
        return pem_of_raw(public_key(described))
    if "raw_hex" in described:
        return pem_of_raw(bytes.fromhex(described["raw_hex"]))
    if described.get("mixed_order_of"):
        return pem_of_raw(mixed_order_key(described["mixed_order_of"]))
    if "pem_of" in described:
        pem = pem_of_raw(public_key(described["pem_of"]), described.get("fold", 64))
        pem += as_bytes(described.get("append", ""))
        return pem[:len(pem) - described.get("chop", 0)]
    return described  # a text, a link or a directory, as given


def floor_record(described):
    """{"version": N, "keys": [key names], "size_to": S}: the record
    committed at N under those trusted keys (padded with an unknown field to
    S bytes); otherwise the file as given."""
    if not (isinstance(described, dict) and "version" in described):
        return described
    ids = sorted(set(key_id(public_key(name)).hex() for name in described["keys"]))
    digest = hashlib.sha256("".join(i + "\n" for i in ids).encode()).hexdigest()
    encoded = encode([[1, 0, described["version"]], [2, 2, b"ab" * 32], [3, 2, digest.encode()]])
    if "size_to" in described:
        encoded += padding(described["size_to"] - len(encoded))
    return encoded


def make_case(case, out):
    files = {name: as_bytes(content) if not isinstance(content, dict) else content
             for name, content in case.get("files", {"a.conf": "alpha\n"}).items()}
    info = case.get("info", {})
    set_dir = os.path.join(out, "set")
    os.makedirs(set_dir)
    for name, content in files.items():
        put(os.path.join(set_dir, name), content)
    stored = info_bytes(info, files)
    if "config_info" in case:
        put(os.path.join(set_dir, INFO_NAME), case["config_info"])
    else:
        put(os.path.join(set_dir, INFO_NAME), stored)
    if case.get("signature_file") != "absent":
        sig_path = os.path.join(set_dir, INFO_NAME + ".sig")
        described = case.get("signature_file", {})
        if isinstance(described, dict) and ("link" in described or "dir" in described):
            put(sig_path, described)
        else:
            put(sig_path, signature_file(case, info, files, stored))
    keys_dir = os.path.join(out, "keys")
    if not case.get("keys_dir_absent"):
        os.makedirs(keys_dir)
    for name, described in case.get("keys", {"k1.pem": "k1"}).items():
        put(os.path.join(keys_dir, name), key_file(described))
    if case.get("policy") is not None:
        put(os.path.join(keys_dir, "policy"), case["policy"])

    args = ["--set", "set/", "--keys", "keys/"]
    if "min_version" in case:
        args += ["--min-version", str(case["min_version"])]
    if "default_copy" in case:
        copy = case["default_copy"]
        path = os.path.join(out, "root", "vendor", "firmware", INFO_NAME)
        os.makedirs(os.path.join(out, "root", "vendor", "firmware"))
        if isinstance(copy, dict) and "version" in copy:
            put(path, info_bytes({"version": copy["version"]}, {}))
        elif copy != "absent":
            put(path, copy)
        record_dir = os.path.join(out, "root", "data", "vendor", "firmware")
        os.makedirs(record_dir)
        if "floor_record" in case:
            put(os.path.join(record_dir, ".wifi.floor"), floor_record(case["floor_record"]))
        args += ["--floor-root", "root/"]
    expect = case["expect"]
    return {
        "name": case["name"],
        "args": args,
        "expect": {
            "verdict": "authentic" if expect == "authentic" else "not_authentic",
            "reason": None if expect == "authentic" else expect[0],
            "file_index": None if expect == "authentic" or len(expect) < 2 else expect[1],
        },
    }


def generate(out):
    if os.path.lexists(out):
        if not os.path.exists(os.path.join(out, MARKER)):
            raise SystemExit("generate.py: %s exists and is no corpus: not replaced" % out)
        shutil.rmtree(out)
    os.makedirs(out)
    put(os.path.join(out, MARKER), "")
    index = []
    names = set()
    for case in table.CASES:
        if case["name"] in names:
            raise SystemExit("generate.py: case %s twice in the table" % case["name"])
        names.add(case["name"])
        index.append(make_case(case, os.path.join(out, case["name"])))
    with open(os.path.join(out, "cases.json"), "w") as listing:
        json.dump(index, listing, indent=1)
        listing.write("\n")
    return index


if __name__ == "__main__":
    if len(sys.argv) != 2:
        raise SystemExit("usage: generate.py OUT")
    print("%d cases in %s" % (len(generate(sys.argv[1])), sys.argv[1]))
