// What every subcommand shares: exit codes, argument errors, parsing and
// help, the log filter, standard output, and locating the built-in
// directories below a root.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace wifi_fw_config {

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

// Shows the library's error and warning lines on stderr, its debug lines
// only when verbose (-v), and none of them when quiet (-q).
void install_log_filter();

// Whether -q/--quiet was given after any -v/--verbose, before the command
// or after it.
bool quiet_given();

// Shows a failure's line that a library entry point handed over in its
// report (rather than logging it) as the filter shows the library's own
// error lines: the same form on stderr, none with -q.
void show_library_error(const std::string& message);

using Args = std::vector<std::string>;

// Readies app as one of the tool's parsers, before its options are added:
// its help shows "usage: " followed by usage (one synopsis a line, each
// after "wifi-fw-config "), then about, the arguments and options, and
// exit_status; an option given twice takes its last value; a flag takes
// no value.
void describe(CLI::App& app, const char* usage, const char* about, const char* exit_status);

// Adds the flags that the tool and every command take, after their own:
// -h/--help, and -v/-q for the log filter (the last one given wins).
void add_common_flags(CLI::App& app);

// Parses args, in the order given, with app. A CLI11 error becomes a
// UsageError in the tool's words. Returns false when help was asked for
// and printed: the command then has nothing more to do.
bool parse(CLI::App& app, const Args& args);

// The decimal config version given to flag: 0 to 4294967294 (4294967295
// means "no version" to every reader); anything else is a UsageError.
uint32_t parse_config_version(const std::string& flag, const std::string& text);

// dir, the value of --dir, with a trailing "/", as the library's directory
// entry points expect; an empty dir is a UsageError.
std::string as_directory(const std::string& dir);

// dir, the value of flag ("--dir"), with a trailing "/", for a directory
// that is read: one that does not exist or is not a directory is a mistake
// in the command, not a verdict on a set: a UsageError naming it (an empty
// dir too).
std::string existing_directory(const char* flag, const std::string& dir);

// existing_directory() of keys, the value of --keys.
std::string keys_directory(const std::string& keys);

// A built-in directory ("/vendor/firmware/") below root, the value of
// --root: a root that does not exist or is no directory (or is empty) is a
// UsageError, as for existing_directory(); one that exists is a device
// image, whatever it holds.
std::string below_root(const std::string& root, const char* builtin_dir);

// Prints a message for the person at the terminal on stderr as one line,
// prefixed with the program's name, its control bytes escaped as in the
// library's lines.
void say(const std::string& message);

// Writes text to standard output, remembering the first failure.
void print(const std::string& text);

// Flushes standard output. When any write to it failed, says "write
// error: <reason>" and returns false (the program then exits with kUsage).
bool output_written();

}  // namespace wifi_fw_config
