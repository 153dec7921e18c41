// The tool's JSON output as a parser reads it: tests compare documents,
// not their spacing.
#pragma once

#include <string>

namespace tool_test {

// "" when actual is one document on one line (ended by its only newline)
// equal to the document expected, members in the same order; else what
// differs.
std::string json_difference(const std::string& actual, const std::string& expected);

}  // namespace tool_test
