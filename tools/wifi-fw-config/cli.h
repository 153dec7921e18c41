// What every subcommand shares: exit codes, argument errors, the log
// filter, and locating the built-in directories below a root.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace cli {

enum ExitCode : int {
  kYes = 0,    // the answer is yes, or the work was done
  kNo = 1,     // the answer is no
  kUsage = 2,  // the command cannot be used as given
};

// Thrown for a command that cannot be used as given; main prints it as one
// line with a pointer to the command's help, and exits with kUsage.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

enum class Verbosity { kQuiet, kNormal, kVerbose };

// Shows the library's error lines on stderr, its debug lines only when
// verbose (-v), and none of them when quiet (-q).
void install_log_filter();

using Args = std::vector<std::string>;

// The value after a flag at args[*i], advancing *i past it.
std::string take_value(const Args& args, size_t* i);

// Whether arg is one of the flags every subcommand takes (-v, -q), which
// it then applies to the log filter.
bool take_verbosity(const std::string& arg);

// dir with a trailing "/", as the library's directory entry points expect.
std::string as_directory(const std::string& dir);

// A built-in directory ("/vendor/firmware/"), below root when root is
// non-empty.
std::string below_root(const std::string& root, const char* builtin_dir);

// Prints a message for the person at the terminal, prefixed with the
// program's name.
void say(const std::string& message);

}  // namespace cli
