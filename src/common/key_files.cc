#include "common/key_files.h"

#include <sodium.h>

#include <cstring>

#include "common/libsodium.h"

namespace ostrel_wifi::common {
namespace {

constexpr char kBegin[] = "-----BEGIN ";
constexpr char kEnd[] = "-----END ";
constexpr char kDashes[] = "-----";
constexpr size_t kPublicKeyDerSize = kPublicKeyDerPrefixSize + kPublicKeySize;
constexpr size_t kPemLineSize = 64;

// The encodings of the eight points of order 1, 2, 4 and 8, the sign bit
// (the top bit of the last byte) left out; the last two are the
// non-canonical encodings of 0 and 1. libsodium's verification refuses
// these keys too: here a key file that holds one is named for what it is.
constexpr unsigned char kSmallOrderPoints[][kPublicKeySize] = {
    {0},
    {1},
    {0x26, 0xe8, 0x95, 0x8f, 0xc2, 0xb2, 0x27, 0xb0, 0x45, 0xc3, 0xf4,
     0x89, 0xf2, 0xef, 0x98, 0xf0, 0xd5, 0xdf, 0xac, 0x05, 0xd3, 0xc6,
     0x33, 0x39, 0xb1, 0x38, 0x02, 0x88, 0x6d, 0x53, 0xfc, 0x05},
    {0xc7, 0x17, 0x6a, 0x70, 0x3d, 0x4d, 0xd8, 0x4f, 0xba, 0x3c, 0x0b,
     0x76, 0x0d, 0x10, 0x67, 0x0f, 0x2a, 0x20, 0x53, 0xfa, 0x2c, 0x39,
     0xcc, 0xc6, 0x4e, 0xc7, 0xfd, 0x77, 0x92, 0xac, 0x03, 0x7a},
    {0xec, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
     0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
     0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f},
    {0xed, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
     0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
     0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f},
    {0xee, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
     0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
     0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f},
};

bool is_small_order(const std::string& key) {
  unsigned char point[kPublicKeySize];
  memcpy(point, key.data(), sizeof point);
  point[kPublicKeySize - 1] &= 0x7f;
  for (const auto& small : kSmallOrderPoints) {
    if (memcmp(point, small, sizeof point) == 0) return true;
  }
  return false;
}

// A key file that holds no key of the kind asked for, what saying what it
// holds instead: no key verifies anything.
Status key_failure(const std::string& what) {
  return failure(OSTREL_WIFI_CHECK_SIGNATURE_INVALID, "%s", what.c_str());
}

bool starts_with(std::string_view text, const char* prefix) {
  return text.compare(0, strlen(prefix), prefix) == 0;
}

// The length of the DER value with this tag at *at, moving *at to its
// content; npos when there is none that fits.
size_t der_value(const std::string& der, size_t* at, unsigned char tag) {
  if (der.size() < 2 || *at > der.size() - 2 || static_cast<unsigned char>(der[*at]) != tag) {
    return std::string::npos;
  }
  size_t length = static_cast<unsigned char>(der[*at + 1]);
  *at += 2;
  if (length & 0x80) {
    const size_t count = length & 0x7f;
    if (count == 0 || count > 2 || count > der.size() - *at) return std::string::npos;
    length = 0;
    for (size_t i = 0; i < count; ++i)
      length = length << 8 | static_cast<unsigned char>(der[*at + i]);
    *at += count;
  }
  return length <= der.size() - *at ? length : std::string::npos;
}

// Whether der is a SubjectPublicKeyInfo that names an algorithm other than
// Ed25519 (RSA, an elliptic curve, X25519...).
bool names_another_algorithm(const std::string& der) {
  static constexpr char kEd25519[] = "\x2b\x65\x70";  // 1.3.101.112
  size_t at = 0;
  if (der_value(der, &at, 0x30) == std::string::npos ||
      der_value(der, &at, 0x30) == std::string::npos) {
    return false;
  }
  const size_t oid_size = der_value(der, &at, 0x06);
  return oid_size != std::string::npos && der.compare(at, oid_size, kEd25519) != 0;
}

// The base64 of a PEM block as OpenSSL and keygen write it: lines of 64
// characters, the last of 1 to 64, each ending in a line end. The first
// line that is not (1 for the block's first), with its length; 0 when every
// line is.
size_t first_misfolded_line(std::string_view base64, size_t* length) {
  size_t line = 0;
  for (size_t at = 0; at < base64.size();) {
    const size_t end = base64.find('\n', at);
    ++line;
    *length = end - at;
    const bool last = end + 1 == base64.size();
    if (last ? *length == 0 || *length > kPemLineSize : *length != kPemLineSize) return line;
    at = end + 1;
  }
  return 0;
}

}  // namespace

std::optional<std::string> pem_label(std::string_view pem) {
  if (!starts_with(pem, kBegin)) return std::nullopt;
  const size_t label_end = pem.find(std::string(kDashes) + "\n", sizeof kBegin - 1);
  if (label_end == std::string::npos) return std::nullopt;
  return std::string(pem.substr(sizeof kBegin - 1, label_end - (sizeof kBegin - 1)));
}

Status decode_pem_block(std::string_view pem, const char* label, const char* what,
                        std::string* der) {
  if (!starts_with(pem, kBegin)) {
    return key_failure(pem.find(kBegin) == std::string::npos ? std::string("holds no PEM ") + what
                                                             : "holds bytes before its PEM block");
  }
  const std::optional<std::string> found = pem_label(pem);
  if (!found) {
    return key_failure(std::string("holds no PEM ") + what);
  }
  if (*found != label) {
    return key_failure("holds a PEM block labelled \"" + *found + "\", not \"" + label + "\"");
  }
  const size_t body = sizeof kBegin - 1 + found->size() + sizeof kDashes;  // past the line end
  const std::string end_line = kEnd + *found + kDashes;
  const size_t body_end = pem.find(end_line, body);
  if (body_end == std::string::npos) {
    return key_failure(std::string("holds no PEM ") + what);
  }
  const size_t after = body_end + end_line.size();
  if (pem.size() - after > 1 || (pem.size() - after == 1 && pem[after] != '\n')) {
    return key_failure("holds bytes after its PEM block");
  }
  // Each base64 line ends in a line end, the last one too.
  if (body_end == body || pem[body_end - 1] != '\n') {
    return key_failure("holds a PEM block whose base64 does not decode");
  }
  size_t length = 0;
  if (const size_t line = first_misfolded_line(pem.substr(body, body_end - body), &length)) {
    // Counted in the file, whose line 1 is the BEGIN line.
    return key_failure("holds a PEM block whose line " + std::to_string(line + 1) + " has " +
                       std::to_string(length) +
                       " characters: its base64 must be in lines of 64, the last of 1 to 64");
  }
  der->assign((body_end - body) / 4 * 3 + 3, '\0');
  size_t der_size = 0;
  const char* decoded_to = nullptr;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(&(*der)[0]), der->size(),
                        pem.data() + body, body_end - body, "\n", &der_size, &decoded_to,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      decoded_to != pem.data() + body_end) {
    return key_failure("holds a PEM block whose base64 does not decode");
  }
  der->resize(der_size);  // shorter: nothing is copied
  return Status();
}

StatusOr<std::string> public_key_of_pem(const std::string& pem) {
  ready_libsodium();
  std::string der;
  if (Status decoded = decode_pem_block(pem, "PUBLIC KEY", "public key", &der); !decoded.ok()) {
    return decoded;
  }
  if (der.size() != kPublicKeyDerSize ||
      der.compare(0, kPublicKeyDerPrefixSize, kPublicKeyDerPrefix, kPublicKeyDerPrefixSize) != 0) {
    if (names_another_algorithm(der)) return key_failure("holds a key that is not Ed25519");
    if (der.size() != kPublicKeyDerSize) {
      return key_failure("holds a public key of " + std::to_string(der.size()) +
                         " DER bytes, not " + std::to_string(kPublicKeyDerSize));
    }
    return key_failure("holds " + std::to_string(kPublicKeyDerSize) +
                       " DER bytes that do not begin as an Ed25519 public key's");
  }
  std::string key = der.substr(kPublicKeyDerPrefixSize);
  if (is_small_order(key)) {
    return key_failure("holds an Ed25519 public key of small order");
  }
  if (crypto_core_ed25519_is_valid_point(reinterpret_cast<const unsigned char*>(key.data())) != 1) {
    return key_failure("holds an Ed25519 public key that is not a valid point");
  }
  return key;
}

}  // namespace ostrel_wifi::common
