/*
 * Builds unusual Ed25519 inputs as raw byte strings, and wraps raw keys first in DER, then in PEM,
 * so that they can be handed over like ordinary key files.
 */
#include "ed25519_cases.h"

#include <openssl/evp.h>

namespace test_support {

const std::string kIdentityPoint = std::string(1, '\x01') + std::string(31, '\0');
// Built from kIdentityPoint, so it must stay below it: initialization follows the order of
// definition.
const std::string kIdentityForgery = kIdentityPoint + std::string(32, '\0');

std::string with_s_plus_l(std::string signature) {
  static constexpr unsigned char kL[32] = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58,
                                           0xd6, 0x9c, 0xf7, 0xa2, 0xde, 0xf9, 0xde, 0x14,
                                           0,    0,    0,    0,    0,    0,    0,    0,
                                           0,    0,    0,    0,    0,    0,    0,    0x10};
  unsigned carry = 0;
  // S is the little-endian second half of a signature of at least 64 bytes. A byte of 0x20 plus
  // 0xed is 0x10d: 0x0d is stored and 1 carried.
  for (size_t i = 0; i < 32; ++i) {
    const unsigned sum = static_cast<unsigned char>(signature[32 + i]) + kL[i] + carry;
    signature[32 + i] = static_cast<char>(sum & 0xff);
    carry = sum >> 8;
  }
  return signature;
}

std::string ed25519_der(const std::string& raw_key) {
  // The explicit length keeps the final zero byte, which would otherwise end the string.
  return std::string("\x30\x2a\x30\x05\x06\x03\x2b\x65\x70\x03\x21\x00", 12) + raw_key;
}

std::string public_pem_of_der(const std::string& der) {
  // One byte more for the NUL that EVP_EncodeBlock appends: 44 bytes of DER need 61, cut to 60
  // below.
  std::string base64(4 * ((der.size() + 2) / 3) + 1, '\0');
  const int size = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&base64[0]),
                                   reinterpret_cast<const unsigned char*>(der.data()),
                                   static_cast<int>(der.size()));
  base64.resize(static_cast<size_t>(size));
  return "-----BEGIN PUBLIC KEY-----\n" + base64 + "\n-----END PUBLIC KEY-----\n";
}

}  // namespace test_support
