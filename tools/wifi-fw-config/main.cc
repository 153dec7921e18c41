// wifi-fw-config: the Wi-Fi firmware config library from a shell.

#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "cli.h"
#include "commands.h"

#ifndef WIFI_FW_CONFIG_VERSION
#define WIFI_FW_CONFIG_VERSION "unknown"
#endif

namespace {

struct Command {
  const char* name;
  const char* summary;  // one line in the tool's help
  commands::Run (*define)(CLI::App& app);
};

commands::Run help(CLI::App& app);

// Each command is parsed by a parser of its own, made only when it runs:
// with no parent parser, a "--" ends the flags wherever it stands.
constexpr Command kCommands[] = {
    {"status", "both config versions and the OTA verdict", commands::status},
    {"version", "the config version of one copy or file", commands::version},
    {"verify", "check a config set's checksums, or its signature too", commands::verify},
    {"cat", "write the checked bytes of a set's listed files", commands::cat},
    {"sha1", "print files' SHA-1 checksums as sha1sum does", commands::sha1},
    {"show", "print a config-info file, or as JSON", commands::show},
    {"pack", "write the config-info file of a config set, signed or not", commands::pack},
    {"sign", "sign a config set, or print the message to sign", commands::sign},
    {"keyid", "print the id of a public key", commands::keyid},
    {"keygen", "make a new key pair for signing", commands::keygen},
    {"install", "install a config set that checks, atomically", commands::install},
    {"help", "this help, or that of COMMAND", help},
};

const Command* find_command(const std::string& name) {
  for (const Command& command : kCommands) {
    if (name == command.name) return &command;
  }
  return nullptr;
}

// The tool's own parser, which stops at the command's name.
void define_tool(CLI::App& tool) {
  std::string about =
      "Which Wi-Fi firmware config version a device holds, and whether the\n"
      "config files of an OTA update are intact.\n"
      "\n"
      "commands:\n";
  for (const Command& command : kCommands) {
    about += "  " + std::string(command.name) +
             std::string(9 - std::string(command.name).size(), ' ') + command.summary + "\n";
  }
  about.pop_back();
  cli::describe(tool, "[-v | -q] COMMAND [ARGS...]", about.c_str(),
                "'wifi-fw-config COMMAND --help' (or 'wifi-fw-config help COMMAND') tells\n"
                "more about each. Flags take their value as '--flag value' or\n"
                "'--flag=value'; after a command, '--' ends its flags: what follows is\n"
                "a file or a name. -v and -q go before or after the command.\n"
                "Exit status: 0 yes / done, 1 no, 2 the command cannot be used as given.");
  tool.add_flag("--version", "print the version of this program");
  cli::add_common_flags(tool);
  tool.prefix_command();  // the first operand is the command; the rest is its own
}

commands::Run define_command(CLI::App& app, const Command& command) {
  commands::Run run = command.define(app);
  cli::add_common_flags(app);
  return run;
}

commands::Run help(CLI::App& app) {
  cli::describe(app, "help [COMMAND]",
                "Prints the help of the tool, or that of COMMAND, which\n"
                "'wifi-fw-config COMMAND --help' prints too.",
                "Exit status: 0 printed, 2 no such COMMAND.");
  auto topic = std::make_shared<std::string>();
  app.add_option("COMMAND", *topic, "one of the tool's commands");
  return [topic] {
    CLI::App shown;
    if (topic->empty()) {
      define_tool(shown);
    } else if (const Command* command = find_command(*topic)) {
      define_command(shown, *command);
    } else {
      throw cli::UsageError("unknown command '" + *topic + "'");
    }
    cli::print(shown.help());
    return cli::kYes;
  };
}

int run_command(const Command& command, const cli::Args& args) {
  CLI::App app;
  const commands::Run run = define_command(app, command);
  try {
    return cli::parse(app, args) ? run() : cli::kYes;
  } catch (const cli::UsageError& e) {
    cli::say(std::string(command.name) + ": " + e.what() + "; see 'wifi-fw-config " + command.name +
             " --help'");
    return cli::kUsage;
  }
}

int run_tool(const cli::Args& args) {
  CLI::App tool;
  define_tool(tool);
  try {
    if (!cli::parse(tool, args)) return cli::kYes;
  } catch (const cli::UsageError& e) {
    cli::say(std::string(e.what()) + "; see 'wifi-fw-config --help'");
    return cli::kUsage;
  }
  if (tool.count("--version") > 0) {
    cli::print("wifi-fw-config " WIFI_FW_CONFIG_VERSION "\n");
    return cli::kYes;
  }

  cli::Args rest = tool.remaining();
  if (!rest.empty() && rest.front() == "--") rest.erase(rest.begin());
  if (rest.empty()) {
    cli::say("no command given; see 'wifi-fw-config --help'");
    return cli::kUsage;
  }
  const std::string& name = rest.front();
  if (name.size() > 1 && name[0] == '-') {
    cli::say("unknown option " + name + "; see 'wifi-fw-config --help'");
    return cli::kUsage;
  }
  const Command* command = find_command(name);
  if (command == nullptr) {
    cli::say("unknown command '" + name + "'; see 'wifi-fw-config --help'");
    return cli::kUsage;
  }
  return run_command(*command, cli::Args(rest.begin() + 1, rest.end()));
}

}  // namespace

int main(int argc, char** argv) {
  cli::install_log_filter();
  int status;
  // Whatever a command cannot go on from (memory running out, above all)
  // is one line and the exit status of a command that cannot be used,
  // never an abort. The line is written without allocating.
  try {
    status = run_tool(cli::Args(argv + 1, argv + argc));
  } catch (const std::exception& e) {
    fflush(stdout);
    fprintf(stderr, "wifi-fw-config: failed: %s\n", e.what());
    status = cli::kUsage;
  } catch (...) {
    fflush(stdout);
    fputs("wifi-fw-config: failed: an unknown exception\n", stderr);
    status = cli::kUsage;
  }
  return cli::output_written() ? status : cli::kUsage;
}
