// Bytes as lowercase hexadecimal text, for callers of the library.

#include <cstddef>
#include <string>

#include "common/hex.h"
#include "no_throw.h"
#include "ostrel_wifi_firmware_config.h"

OSTREL_WIFI_EXPORT std::string hex_string(const void* data, size_t size) {
  return ostrel_wifi::run_without_throwing<std::string>("hex_string", std::string(), [&] {
    if (data == nullptr) return std::string("<null>");
    return ostrel_wifi::common::encode_hex(static_cast<const unsigned char*>(data), size);
  });
}
