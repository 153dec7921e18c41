// Lowercase hex text, for the library's own use.
#pragma once

#include <cstddef>
#include <string>

namespace ostrel_wifi::common {

// The bytes [bytes, bytes + size), or a byte string, as lowercase hex, high
// four bits first. Throws std::bad_alloc when the text cannot be allocated:
// the caller decides what that means, so a failure never passes for a text.
std::string encode_hex(const unsigned char* bytes, size_t size);
std::string encode_hex(const std::string& bytes);

}  // namespace ostrel_wifi::common
