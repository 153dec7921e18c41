// wifi-fw-config sha1: checksums in the form that sha1sum prints.

#include <memory>
#include <string>
#include <vector>

#include "commands.h"
#include "ostrel_wifi_firmware_config.h"

namespace commands {
namespace {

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

int run(const std::vector<std::string>& files) {
  if (files.empty()) throw cli::UsageError("give at least one FILE");
  int result = cli::kYes;
  for (const std::string& file : files) {
    const std::optional<std::string> checksum = calc_file_sha1checksum(file);
    if (checksum) {
      cli::print(sha1sum_line(*checksum, file));
    } else {
      cli::say(file + ": cannot be read");
      result = cli::kNo;
    }
  }
  return result;
}

}  // namespace

Run sha1(CLI::App& app) {
  cli::describe(app, "sha1 FILE...",
                "Prints \"<checksum>  <FILE>\" for each FILE, as sha1sum does, computed\n"
                "the way the integrity check computes it. A file that cannot be read is\n"
                "reported on stderr; the others are still printed.",
                "Exit status: 0 every file read, 1 some could not be, 2 bad arguments.");
  auto files = std::make_shared<std::vector<std::string>>();
  app.add_option("FILE", *files, "a file to checksum");
  return [files] { return run(*files); };
}

}  // namespace commands
