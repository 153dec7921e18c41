// Byte strings from a config-info file, made safe to print.
#pragma once

#include <string>

namespace wifi_fw_config {

// For a terminal: printable ASCII as it is, every other byte as \xHH, and
// a backslash as \\.
std::string printable(const std::string& bytes);

// Whether bytes are valid UTF-8: no overlong form, surrogate, code point
// past U+10FFFF or sequence cut short.
bool is_utf8(const std::string& bytes);

// A file name as the JSON member "file_name" gives it: a JSON string when
// the name is valid UTF-8, else null, since any text would be that of
// another name; "file_name_base64" beside it always gives the bytes.
std::string json_file_name(const std::string& bytes);

// A JSON string literal, quotes included. Valid UTF-8 passes through;
// control characters and bytes that are not UTF-8 become \u00HH escapes.
// Exact for valid UTF-8 only: a stray byte 0x80 and U+0080 both give
// "\u0080", which is why base64() goes beside it where bytes matter.
std::string json_string(const std::string& bytes);

// The bytes in standard base64 (RFC 4648, with "=" padding): every byte
// string exactly, as plain ASCII.
std::string base64(const std::string& bytes);

}  // namespace wifi_fw_config
