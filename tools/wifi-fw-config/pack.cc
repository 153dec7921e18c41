// wifi-fw-config pack: writes the config-info file of a config set.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "commands.h"
#include "ostrel_wifi_firmware_config.h"
#include "platform/replace_file.h"

namespace commands {
namespace {

constexpr char kHelp[] =
    "usage: wifi-fw-config pack --config-version N [--dir DIR] [-o OUT] NAME...\n"
    "\n"
    "Writes a config-info file with config version N that lists each NAME,\n"
    "in the order given, with the SHA-1 of DIR/NAME as its checksum.\n"
    "\n"
    "  --config-version N  a decimal from 0 to 4294967294 (4294967295 means\n"
    "                      \"no version\" to every reader)\n"
    "  --dir DIR           the directory the names are relative to (default .)\n"
    "  -o OUT              the file to write (default\n"
    "                      DIR/ostrel_wifi_firmware_config_info.pb)\n"
    "\n"
    "A NAME must be relative, without \"..\" components, and readable; any\n"
    "bad NAME stops the command before anything is written. OUT is replaced\n"
    "atomically: readers see the old file or the whole new one.\n"
    "\n"
    "Exit status: 0 written, 1 a NAME cannot be read, 2 bad arguments or OUT\n"
    "cannot be written.\n";

uint32_t parse_config_version(const std::string& text) {
  const std::string why = "--config-version takes a decimal from 0 to 4294967294, not '" + text + "'";
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
    throw cli::UsageError(why);
  }
  errno = 0;
  const unsigned long long value = strtoull(text.c_str(), nullptr, 10);
  if (errno == ERANGE || value >= kNoConfigVersion) throw cli::UsageError(why);
  return static_cast<uint32_t>(value);
}

// Why name cannot be listed, or an empty string.
std::string refusal(const std::string& name) {
  if (name.empty()) return "a NAME is empty";
  if (name[0] == '/') return "NAME " + name + " is absolute; give it relative to --dir";
  for (size_t start = 0;;) {
    const size_t end = name.find('/', start);
    if (name.compare(start, end == std::string::npos ? std::string::npos : end - start, "..") == 0) {
      return "NAME " + name + " has a '..' component, which would leave --dir";
    }
    if (end == std::string::npos) return std::string();
    start = end + 1;
  }
}

}  // namespace

int pack(const cli::Args& args) {
  std::optional<uint32_t> config_version;
  std::string dir = "./", out;
  cli::Args names;
  const auto take_flag = [&](const std::string& flag, const cli::Args& all, size_t* i) {
    if (flag == "--config-version") {
      config_version = parse_config_version(cli::take_value(all, i));
    } else if (flag == "--dir") {
      dir = cli::as_directory(cli::take_value(all, i));
    } else if (flag == "-o" || flag == "--output") {
      out = cli::take_value(all, i);
      if (out.empty()) throw cli::UsageError("-o needs a file name");
    } else {
      return false;
    }
    return true;
  };
  const auto take_operand = [&](const std::string& operand) { names.push_back(operand); };
  if (!cli::read_args(args, kHelp, take_flag, take_operand)) return cli::kYes;
  if (!config_version) throw cli::UsageError("--config-version N is required");
  if (names.empty()) throw cli::UsageError("give at least one NAME to list");
  for (const std::string& name : names) {
    if (const std::string why = refusal(name); !why.empty()) throw cli::UsageError(why);
  }
  if (out.empty()) out = dir + kConfigInfoFileName;

  FirmwareConfigInfo info;
  info.set_config_version(*config_version);
  for (const std::string& name : names) {
    const std::optional<std::string> checksum = calc_file_sha1checksum(dir + name);
    if (!checksum) {
      cli::say(dir + name + ": cannot be read; nothing written");
      return cli::kNo;
    }
    ConfigFile* file = info.add_config_files();
    file->set_file_name(name);
    file->set_sha1_checksum(*checksum);
  }

  if (const std::string error = platform::replace_file(out, info.SerializeAsString());
      !error.empty()) {
    cli::say(error);
    return cli::kUsage;
  }
  const int count = info.config_files_size();
  printf("wrote %s: config version %u, %d %s\n", out.c_str(), *config_version, count,
         count == 1 ? "file" : "files");
  return cli::kYes;
}

}  // namespace commands
