// Byte strings from a config-info file, made safe to print.
#pragma once

#include <string>

namespace wifi_fw_config {

// For a terminal: printable ASCII as it is, every other byte as \xHH, and
// a backslash as \\.
std::string printable(const std::string& bytes);

// bytes as valid UTF-8, for text that a JSON document carries: valid UTF-8
// (no overlong form, surrogate, code point past U+10FFFF or sequence cut
// short) as it is, every other byte as the character U+00HH (as its Latin-1
// reading). Exact for valid UTF-8 only: a stray byte 0x80 and U+0080 give
// the same text, which is why base64() goes beside a name where bytes
// matter.
std::string as_utf8(const std::string& bytes);

// The bytes in standard base64 (RFC 4648, with "=" padding): every byte
// string exactly, as plain ASCII.
std::string base64(const std::string& bytes);

}  // namespace wifi_fw_config
