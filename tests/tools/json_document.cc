/*
 * Parses both texts and compares the resulting trees, returning a failed parse as text for the
 * test to print rather than throwing.
 */
#include "json_document.h"

#include <nlohmann/json.hpp>

namespace tool_test {

std::string json_difference(const std::string& actual, const std::string& expected) {
  using Json = nlohmann::ordered_json;  // its == compares members in order
  // On empty input size() - 1 wraps to npos, which equals find's result, so only the empty() test
  // rejects it; "{}\n\n" fails as 2 against 3.
  if (actual.empty() || actual.find('\n') != actual.size() - 1) {
    return "not one line: " + actual;
  }
  const Json got = Json::parse(actual, nullptr, /*allow_exceptions=*/false);
  const Json wanted = Json::parse(expected, nullptr, /*allow_exceptions=*/false);
  if (got.is_discarded()) return "not JSON: " + actual;
  if (wanted.is_discarded()) return "expected, not JSON: " + expected;
  if (got == wanted) return std::string();
  return "actual:   " + got.dump() + "\nexpected: " + wanted.dump();
}

}  // namespace tool_test
