// Byte strings from a config-info file, made safe to print.
#pragma once

#include <string>

namespace text {

// For a terminal: printable ASCII as it is, every other byte as \xHH, and
// a backslash as \\.
std::string printable(const std::string& bytes);

// A JSON string literal, quotes included. Valid UTF-8 passes through;
// control characters and bytes that are not UTF-8 become \u00HH escapes.
// Exact for valid UTF-8 only: a stray byte 0x80 and U+0080 both give
// "\u0080", which is why base64() goes beside it where bytes matter.
std::string json_string(const std::string& bytes);

// The bytes in standard base64 (RFC 4648, with "=" padding): every byte
// string exactly, as plain ASCII.
std::string base64(const std::string& bytes);

}  // namespace text
