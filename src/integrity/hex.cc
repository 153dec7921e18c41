// Bytes as lowercase hexadecimal text.

#include "integrity/hex.h"

#include <cstddef>
#include <string>

#include "no_throw.h"
#include "ostrel_wifi_firmware_config.h"

namespace wifi_config {

std::string encode_hex(const unsigned char* bytes, size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  // Sized up front at two characters a byte: byte 0x2F at index 1 puts '2' in text[2] and 'f' in
  // text[3].
  std::string text(2 * size, '\0');
  for (size_t i = 0; i < size; ++i) {
    text[2 * i] = kDigits[bytes[i] >> 4];
    text[2 * i + 1] = kDigits[bytes[i] & 0x0F];
  }
  return text;
}

// Read as unsigned, so that a byte of 0x80 or more shifts to an index from 8 to 15, not a negative
// one.
std::string encode_hex(const std::string& bytes) {
  return encode_hex(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

}  // namespace wifi_config

OSTREL_WIFI_EXPORT std::string hex_string(const void* data, size_t size) {
  return wifi_config::run_without_throwing<std::string>("hex_string", std::string(), [&] {
    if (data == nullptr) return std::string("<null>");
    return wifi_config::encode_hex(static_cast<const unsigned char*>(data), size);
  });
}
