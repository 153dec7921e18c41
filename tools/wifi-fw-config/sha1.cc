// wifi-fw-config sha1: checksums in the form that sha1sum prints.

#include <cstdio>
#include <string>

#include "commands.h"
#include "ostrel_wifi_firmware_config.h"

namespace commands {
namespace {

constexpr char kHelp[] =
    "usage: wifi-fw-config sha1 FILE...\n"
    "\n"
    "Prints \"<checksum>  <FILE>\" for each FILE, as sha1sum does, computed\n"
    "the way the integrity check computes it. A file that cannot be read is\n"
    "reported on stderr; the others are still printed.\n"
    "\n"
    "Exit status: 0 every file read, 1 some could not be, 2 bad arguments.\n";

// The line sha1sum prints: a name holding a backslash, newline or carriage
// return is escaped, and the line then starts with a backslash, so that
// every line stays one line and the names can be read back.
std::string sha1sum_line(const std::string& checksum, const std::string& name) {
  std::string escaped;
  for (const char c : name) {
    if (c == '\\') {
      escaped += "\\\\";
    } else if (c == '\n') {
      escaped += "\\n";
    } else if (c == '\r') {
      escaped += "\\r";
    } else {
      escaped += c;
    }
  }
  const char* mark = escaped.size() == name.size() ? "" : "\\";
  return mark + checksum + "  " + escaped + "\n";
}

}  // namespace

int sha1(const cli::Args& args) {
  cli::Args files;
  const auto take_operand = [&](const std::string& operand) { files.push_back(operand); };
  if (!cli::read_args(args, kHelp, nullptr, take_operand)) return cli::kYes;
  if (files.empty()) throw cli::UsageError("give at least one FILE");

  int result = cli::kYes;
  for (const std::string& file : files) {
    const std::optional<std::string> checksum = calc_file_sha1checksum(file);
    if (checksum) {
      fputs(sha1sum_line(*checksum, file).c_str(), stdout);
    } else {
      fflush(stdout);
      cli::say(file + ": cannot be read");
      result = cli::kNo;
    }
  }
  return result;
}

}  // namespace commands
