// The C++ entry points with a report hand a failure's line over in the
// report's message instead of logging it.
#pragma once

#include <string>
#include <vector>

namespace test_support {

// Expects what such an entry point gave, the lines it logged and the
// message of its report, to be what the C face logs, expected: every line
// but the last logged, the last (the failure's own) handed over and not
// logged. For a check that passed (no error line last), everything logged
// and an empty message.
void expect_handed_over(const std::vector<std::string>& logged, const std::string& message,
                        const std::vector<std::string>& expected);

}  // namespace test_support
