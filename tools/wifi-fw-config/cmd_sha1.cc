// wifi-fw-config sha1: checksums in the form that sha1sum prints.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "commands.h"
#include "files.h"
#include "layers.h"
#include "ostrel_wifi_firmware_config.h"
#include "platform/file.h"

namespace wifi_fw_config {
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

// The checksum of the file at path; or nothing, with *why.
std::optional<std::string> checksum_at(const std::string& path, std::string* why) {
  *why = why_unreadable(path);
  if (!why->empty()) return std::nullopt;
  std::optional<std::string> checksum =
      with_library_errors_withheld([&path] { return calc_file_sha1checksum(path); });
  if (!checksum) *why = "read error";
  return checksum;
}

// The checksum of file, "-" being standard input; or nothing, with *why.
std::optional<std::string> checksum_of(const std::string& file, std::string* why) {
  if (file != "-") return checksum_at(file, why);
  const KeptFile kept = keep_standard_input(why);
  if (!kept) return std::nullopt;
  return checksum_at(platform::descriptor_path(fileno(kept.get())), why);
}

int run(const std::vector<std::string>& files) {
  if (files.empty()) throw UsageError("give at least one FILE");
  int result = kYes;
  for (const std::string& file : files) {
    std::string why;
    if (const std::optional<std::string> checksum = checksum_of(file, &why)) {
      print(sha1sum_line(*checksum, file));
    } else {
      say(file + ": " + why);
      result = kNo;
    }
  }
  return result;
}

}  // namespace

Run sha1(CLI::App& app) {
  describe(app, "sha1 FILE...",
                "Prints \"<checksum>  <FILE>\" for each FILE, as sha1sum does, computed\n"
                "the way the integrity check computes it; a FILE of \"-\" is standard\n"
                "input (\"./-\" names a file called \"-\"). A file that cannot be read is\n"
                "reported on stderr with the reason; the others are still printed.",
                "Exit status: 0 every file read, 1 some could not be, 2 bad arguments.");
  auto files = std::make_shared<std::vector<std::string>>();
  app.add_option("FILE", *files, "a file to checksum");
  return [files] { return run(*files); };
}

}  // namespace wifi_fw_config
