// wifi-fw-config: the Wi-Fi firmware config library from a shell.

#include <cstdio>
#include <cstring>
#include <string>

#include "cli.h"
#include "commands.h"

#ifndef WIFI_FW_CONFIG_VERSION
#define WIFI_FW_CONFIG_VERSION "unknown"
#endif

namespace {

constexpr char kHelp[] =
    "usage: wifi-fw-config [-v | -q] COMMAND [ARGS...]\n"
    "\n"
    "Which Wi-Fi firmware config version a device holds, and whether the\n"
    "config files of an OTA update are intact.\n"
    "\n"
    "commands:\n"
    "  status   both config versions and the OTA integrity verdict\n"
    "  version  the config version of one copy or file\n"
    "  verify   check a config set, or one file, against recorded SHA-1s\n"
    "  sha1     print files' SHA-1 checksums as sha1sum does\n"
    "  show     print a config-info file, or as JSON\n"
    "  pack     write the config-info file of a config set\n"
    "\n"
    "  -v, --verbose  also show the library's debug lines (each checksum)\n"
    "  -q, --quiet    show none of the library's log lines\n"
    "  --version      print the version of this program\n"
    "\n"
    "'wifi-fw-config COMMAND --help' tells more about each. After a\n"
    "command, '--' ends its flags: what follows is a file or a name.\n"
    "Exit status: 0 yes / done, 1 no, 2 the command cannot be used as given.\n";

struct Command {
  const char* name;
  int (*run)(const cli::Args&);
};

constexpr Command kCommands[] = {
    {"status", commands::status}, {"version", commands::version}, {"verify", commands::verify},
    {"sha1", commands::sha1},     {"show", commands::show},       {"pack", commands::pack},
};

}  // namespace

int main(int argc, char** argv) {
  cli::install_log_filter();
  int first = 1;
  for (; first < argc && argv[first][0] == '-'; ++first) {
    const std::string arg = argv[first];
    if (arg == "-h" || arg == "--help") {
      fputs(kHelp, stdout);
      return cli::kYes;
    }
    if (arg == "--version") {
      printf("wifi-fw-config %s\n", WIFI_FW_CONFIG_VERSION);
      return cli::kYes;
    }
    if (!cli::take_verbosity(arg)) {
      cli::say("unknown option " + arg + "; see 'wifi-fw-config --help'");
      return cli::kUsage;
    }
  }
  if (first == argc) {
    cli::say("no command given; see 'wifi-fw-config --help'");
    return cli::kUsage;
  }

  const std::string name = argv[first];
  for (const Command& command : kCommands) {
    if (name != command.name) continue;
    try {
      return command.run(cli::Args(argv + first + 1, argv + argc));
    } catch (const cli::UsageError& e) {
      cli::say(name + ": " + e.what() + "; see 'wifi-fw-config " + name + " --help'");
      return cli::kUsage;
    }
  }
  cli::say("unknown command '" + name + "'; see 'wifi-fw-config --help'");
  return cli::kUsage;
}
