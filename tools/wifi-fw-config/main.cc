// wifi-fw-config: the Wi-Fi firmware config library from a shell.

#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "cli.h"
#include "commands.h"

#ifndef WIFI_FW_CONFIG_VERSION
// It must be a string literal: --version joins it to the literals on either side at compile time.
#define WIFI_FW_CONFIG_VERSION "unknown"
#endif

namespace wifi_fw_config {
namespace {

struct Command {
  const char* name;
  const char* summary;  // one line in the tool's help
  // Registers the command's options on app and returns the closure that does the work; the closure
  // is called only after parsing has filled the options in.
  Run (*define)(CLI::App& app);
};

// Declared ahead because the table below points to it, while its definition looks commands up in
// that same table.
Run help(CLI::App& app);

// Each command is parsed by a parser of its own, made only when it runs:
// with no parent parser, a "--" ends the flags wherever it stands.
constexpr Command kCommands[] = {
    {"status", "both config versions and the OTA verdict", status},
    {"version", "the config version of one copy or file", version},
    {"verify", "check a config set's checksums, or its signature too", verify},
    {"cat", "write the checked bytes of a set's listed files", cat},
    {"sha1", "print files' SHA-1 checksums as sha1sum does", sha1},
    {"show", "print a config-info file, or as JSON", show},
    {"pack", "write the config-info file of a config set, signed or not", pack},
    {"sign", "sign a config set, or print the message to sign", sign},
    {"keyid", "print the id of a public key", keyid},
    {"keygen", "make a new key pair for signing", keygen},
    {"install", "install a config set that checks, atomically", install},
    {"commit", "raise the device's floor to the installed set's version", commit},
    {"revert", "put back the set that the installed one replaced", revert},
    {"help", "this help, or that of COMMAND", help},
};

// The match is exact and case-sensitive. The pointer goes into the constant table, so it stays
// good for the life of the process; null means no such command.
const Command* find_command(const std::string& name) {
  for (const Command& command : kCommands) {
    if (name == command.name) return &command;
  }
  return nullptr;
}

// The tool's own parser, which stops at the command's name.
void define_tool(CLI::App& tool) {
  std::string about = "Which Wi-Fi firmware config version a device holds, and whether the\n"
                      "config files of an OTA update are intact.\n"
                      "\n"
                      "commands:\n";
  for (const Command& command : kCommands) {
    // Pads each name to 9 columns: "cat" gets 6 spaces, "version" 2. A name may have at most 9
    // characters, since the subtraction is unsigned and would wrap to a huge count.
    about += "  " + std::string(command.name) +
             std::string(9 - std::string(command.name).size(), ' ') + command.summary + "\n";
  }
  about.pop_back();
  describe(tool, "[-v | -q] COMMAND [ARGS...]", about.c_str(),
           "'wifi-fw-config COMMAND --help' (or 'wifi-fw-config help COMMAND') tells\n"
           "more about each. Flags take their value as '--flag value' or\n"
           "'--flag=value'; after a command, '--' ends its flags: what follows is\n"
           "a file or a name. -v and -q go before or after the command.\n"
           "Exit status: 0 yes / done, 1 no, 2 the command cannot be used as given.");
  tool.add_flag("--version", "print the version of this program");
  add_common_flags(tool);
  tool.prefix_command();  // the first operand is the command; the rest is its own
}

// Used both to run a command and to show its help, so that the common flags appear in both. The
// returned Run may hold pointers to options that app owns, so app must outlive it.
Run define_command(CLI::App& app, const Command& command) {
  Run run = command.define(app);
  add_common_flags(app);
  return run;
}

Run help(CLI::App& app) {
  describe(app, "help [COMMAND]",
           "Prints the help of the tool, or that of COMMAND, which\n"
           "'wifi-fw-config COMMAND --help' prints too.",
           "Exit status: 0 printed, 2 no such COMMAND.");
  // Shared with the closure: the parser writes to it after this function has returned.
  auto topic = std::make_shared<std::string>();
  app.add_option("COMMAND", *topic, "one of the tool's commands");
  return [topic] {
    // A second parser that never parses; it is filled in only to render its help text, and the Run
    // that define_command gives back is dropped.
    CLI::App shown;
    if (topic->empty()) {
      define_tool(shown);
    } else if (const Command* command = find_command(*topic)) {
      define_command(shown, *command);
    } else {
      throw UsageError("unknown command '" + *topic + "'");
    }
    print(shown.help());
    return kYes;
  };
}

// Errors in the flags and those the command finds once it runs both arrive as UsageError, so one
// catch words them alike. When parse returns false there is nothing to run, and the status is
// kYes.
int run_command(const Command& command, const Args& args) {
  CLI::App app;
  const Run run = define_command(app, command);
  try {
    return parse(app, args) ? run() : kYes;
  } catch (const UsageError& e) {
    say(std::string(command.name) + ": " + e.what() + "; see 'wifi-fw-config " + command.name +
        " --help'");
    return kUsage;
  }
}

// Splits the arguments at the first operand: what stands before it is parsed here, the rest goes
// untouched to the command's own parser. In "-v cat -q x", this parser takes -v and cat's parser
// gets "-q x".
int run_tool(const Args& args) {
  CLI::App tool;
  define_tool(tool);
  try {
    if (!parse(tool, args)) return kYes;
  } catch (const UsageError& e) {
    say(std::string(e.what()) + "; see 'wifi-fw-config --help'");
    return kUsage;
  }
  // Asked before the command is looked for, so --version ahead of a command prints the version and
  // the command does not run.
  if (tool.count("--version") > 0) {
    print("wifi-fw-config " WIFI_FW_CONFIG_VERSION "\n");
    return kYes;
  }

  Args rest = tool.remaining();
  // Drops only a "--" ahead of the command's name; one after it stays for the command's parser.
  if (!rest.empty() && rest.front() == "--") rest.erase(rest.begin());
  if (rest.empty()) {
    say("no command given; see 'wifi-fw-config --help'");
    return kUsage;
  }
  const std::string& name = rest.front();
  // An unknown flag is left among the remaining arguments, so it is told apart here before the
  // lookup. A lone "-" is not taken for a flag and ends as an unknown command.
  if (name.size() > 1 && name[0] == '-') {
    say("unknown option " + name + "; see 'wifi-fw-config --help'");
    return kUsage;
  }
  const Command* command = find_command(name);
  if (command == nullptr) {
    say("unknown command '" + name + "'; see 'wifi-fw-config --help'");
    return kUsage;
  }
  return run_command(*command, Args(rest.begin() + 1, rest.end()));
}

}  // namespace
}  // namespace wifi_fw_config

int main(int argc, char** argv) {
  using namespace wifi_fw_config;
  install_log_filter();
  int status;
  // Whatever a command cannot go on from (memory running out, above all)
  // is one line and the exit status of a command that cannot be used,
  // never an abort. The line is written without allocating.
  try {
    status = run_tool(Args(argv + 1, argv + argc));
  } catch (const std::exception& e) {
    // Puts out what was already printed first, so that the error line follows it where both
    // streams go to the same place.
    fflush(stdout);
    fprintf(stderr, "wifi-fw-config: failed: %s\n", e.what());
    status = kUsage;
  } catch (...) {
    fflush(stdout);
    fputs("wifi-fw-config: failed: an unknown exception\n", stderr);
    status = kUsage;
  }
  // Asked last, after all printing: when it is false, even a kYes becomes kUsage.
  return output_written() ? status : kUsage;
}
