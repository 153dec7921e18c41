// wifi-fw-config sha1: checksums in the form that sha1sum prints.

#include <cstdio>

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

}  // namespace

int sha1(const cli::Args& args) {
  cli::Args files;
  bool options_done = false;
  for (const std::string& arg : args) {
    if (options_done || arg.size() < 2 || arg[0] != '-') {
      files.push_back(arg);
    } else if (arg == "--") {
      options_done = true;
    } else if (arg == "-h" || arg == "--help") {
      fputs(kHelp, stdout);
      return cli::kYes;
    } else if (!cli::take_verbosity(arg)) {
      throw cli::UsageError("unknown option " + arg);
    }
  }
  if (files.empty()) throw cli::UsageError("give at least one FILE");

  int result = cli::kYes;
  for (const std::string& file : files) {
    const std::optional<std::string> checksum = calc_file_sha1checksum(file);
    if (checksum) {
      printf("%s  %s\n", checksum->c_str(), file.c_str());
    } else {
      fflush(stdout);
      cli::say(file + ": cannot be read");
      result = cli::kNo;
    }
  }
  return result;
}

}  // namespace commands
