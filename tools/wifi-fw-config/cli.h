// What every subcommand shares: exit codes, argument errors, the log
// filter, and locating the built-in directories below a root.
#pragma once

#include <functional>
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

// Shows the library's error lines on stderr, its debug lines only when
// verbose (-v), and none of them when quiet (-q).
void install_log_filter();

using Args = std::vector<std::string>;

// The value after a flag at args[*i], advancing *i past it.
std::string take_value(const Args& args, size_t* i);

// Whether arg is one of the flags that the program and every subcommand
// take (-v, -q), which it then applies to the log filter.
bool take_verbosity(const std::string& arg);

// A subcommand's own flags: consumes flag (and its value, through
// take_value) and says whether it is one of them.
using FlagTaker = std::function<bool(const std::string& flag, const Args& args, size_t* i)>;
// A subcommand's operands: anything that is not a flag, and everything
// after "--".
using OperandTaker = std::function<void(const std::string& operand)>;

// Reads a subcommand's arguments the same way for all of them: -h and
// --help print help, -v and -q set the log filter, other flags go to
// take_flag and operands to take_operand (either may be empty, when the
// subcommand has none). An unknown flag or unwanted operand is a
// UsageError. Returns false when help was printed, and the subcommand has
// nothing more to do.
bool read_args(const Args& args, const char* help, const FlagTaker& take_flag,
               const OperandTaker& take_operand);

// dir with a trailing "/", as the library's directory entry points expect.
std::string as_directory(const std::string& dir);

// A built-in directory ("/vendor/firmware/"), below root when root is
// non-empty.
std::string below_root(const std::string& root, const char* builtin_dir);

// Prints a message for the person at the terminal, prefixed with the
// program's name.
void say(const std::string& message);

}  // namespace cli
