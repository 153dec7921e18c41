/*
 * Chooses the comparison by the last expected line: one starting with "E " is matched against the
 * message and the rest against the log, otherwise the message must be empty.
 */
#include "handed_over.h"

#include <gtest/gtest.h>

#include "fixtures.h"

namespace test_support {

void expect_handed_over(const std::vector<std::string>& logged, const std::string& message,
                        const std::vector<std::string>& expected) {
  if (expected.empty() || expected.back().rfind("E ", 0) != 0) {
    EXPECT_EQ(logged, expected);
    EXPECT_EQ(message, "");
    return;
  }
  EXPECT_EQ(logged, std::vector<std::string>(expected.begin(), expected.end() - 1));
  EXPECT_EQ(error_line(message), expected.back());
}

}  // namespace test_support
