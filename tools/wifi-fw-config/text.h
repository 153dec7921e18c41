// Byte strings from a config-info file, made safe to print.
#pragma once

#include <string>

namespace text {

// For a terminal: printable ASCII as it is, every other byte as \xHH, and
// a backslash as \\.
std::string printable(const std::string& bytes);

// A JSON string literal, quotes included. Valid UTF-8 passes through;
// control characters and bytes that are not UTF-8 become \u00HH escapes.
std::string json_string(const std::string& bytes);

}  // namespace text
