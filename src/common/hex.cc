// Bytes as lowercase hexadecimal text.

#include "common/hex.h"

#include <cstddef>
#include <string>

namespace ostrel_wifi::common {

std::string encode_hex(const unsigned char* bytes, size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text(2 * size, '\0');
  for (size_t i = 0; i < size; ++i) {
    // Byte 0xa7 at index 1 becomes "a" at 2 and "7" at 3.
    text[2 * i] = kDigits[bytes[i] >> 4];
    text[2 * i + 1] = kDigits[bytes[i] & 0x0F];
  }
  return text;
}

std::string encode_hex(const std::string& bytes) {
  // Read as unsigned, so that a byte of 0x80 or more cannot give a negative index into kDigits.
  return encode_hex(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

}  // namespace ostrel_wifi::common
