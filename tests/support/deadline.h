// Running a call that might block forever, with a deadline.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace test_support {

// Runs body in a child process and returns the text it returned, or
// nothing when it has not returned within the deadline (the child is then
// killed). A call that hangs thus fails a test instead of stopping it.
std::optional<std::string> run_with_deadline(const std::function<std::string()>& body,
                                             std::chrono::milliseconds deadline);

}  // namespace test_support
