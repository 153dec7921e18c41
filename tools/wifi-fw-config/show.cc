// wifi-fw-config show: a config-info file as a person or a script reads it.

#include <cstdio>
#include <string>

#include "commands.h"
#include "ostrel_wifi_firmware_config.h"
#include "text.h"

namespace commands {
namespace {

constexpr char kHelp[] =
    "usage: wifi-fw-config show FILE [--json]\n"
    "\n"
    "Prints the config version (or \"none\") and each listed file with its\n"
    "recorded checksum, in stored order. Bytes that are not printable are\n"
    "shown as \\xHH. With --json, one JSON object:\n"
    "  {\"config_version\": N or null,\n"
    "   \"config_files\": [{\"file_name\": \"...\", \"sha1_checksum\": \"...\"}, ...]}\n"
    "\n"
    "Exit status: 0 shown, 1 the file cannot be read or parsed, 2 bad arguments.\n";

void print_for_people(const FirmwareConfigInfo& info) {
  if (info.has_config_version()) {
    printf("config version  %u\n", info.config_version());
  } else {
    printf("config version  none\n");
  }
  printf("config files    %d\n", info.config_files_size());
  for (const ConfigFile& file : info.config_files()) {
    printf("  %s  %s\n", text::printable(file.sha1_checksum()).c_str(),
           text::printable(file.file_name()).c_str());
  }
}

void print_json(const FirmwareConfigInfo& info) {
  std::string out = "{\"config_version\": ";
  out += info.has_config_version() ? std::to_string(info.config_version()) : "null";
  out += ", \"config_files\": [";
  for (int i = 0; i < info.config_files_size(); ++i) {
    const ConfigFile& file = info.config_files(i);
    if (i > 0) out += ", ";
    out += "{\"file_name\": " + text::json_string(file.file_name()) +
           ", \"sha1_checksum\": " + text::json_string(file.sha1_checksum()) + "}";
  }
  out += "]}\n";
  fputs(out.c_str(), stdout);
}

}  // namespace

int show(const cli::Args& args) {
  bool json = false;
  cli::Args files;
  const auto take_flag = [&](const std::string& flag, const cli::Args&, size_t*) {
    if (flag != "--json") return false;
    json = true;
    return true;
  };
  const auto take_operand = [&](const std::string& operand) { files.push_back(operand); };
  if (!cli::read_args(args, kHelp, take_flag, take_operand)) return cli::kYes;
  if (files.size() != 1) throw cli::UsageError("give one FILE");

  const std::optional<FirmwareConfigInfo> info = get_firmware_config_info(files[0]);
  if (!info) return cli::kNo;
  if (json) {
    print_json(*info);
  } else {
    print_for_people(*info);
  }
  return cli::kYes;
}

}  // namespace commands
