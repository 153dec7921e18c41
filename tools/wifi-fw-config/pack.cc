// wifi-fw-config pack: writes the config-info file of a config set.

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "commands.h"
#include "ostrel_wifi_firmware_config.h"
#include "platform/replace_file.h"

namespace commands {
namespace {

struct Options {
  std::string config_version, dir = ".", out;
  std::vector<std::string> names;
  const CLI::Option *config_version_given, *out_given;
};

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

int run(const Options& options) {
  if (options.config_version_given->count() == 0) {
    throw cli::UsageError("--config-version N is required");
  }
  const uint32_t config_version = parse_config_version(options.config_version);
  const std::string dir = cli::as_directory(options.dir);
  if (options.out_given->count() > 0 && options.out.empty()) {
    throw cli::UsageError("-o needs a file name");
  }
  if (options.names.empty()) throw cli::UsageError("give at least one NAME to list");
  for (const std::string& name : options.names) {
    if (const std::string why = refusal(name); !why.empty()) throw cli::UsageError(why);
  }
  const std::string out = options.out.empty() ? dir + kConfigInfoFileName : options.out;

  FirmwareConfigInfo info;
  info.set_config_version(config_version);
  for (const std::string& name : options.names) {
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
  cli::print("wrote " + out + ": config version " + std::to_string(config_version) + ", " +
             std::to_string(count) + (count == 1 ? " file\n" : " files\n"));
  return cli::kYes;
}

}  // namespace

Run pack(CLI::App& app) {
  cli::describe(app, "pack --config-version N [--dir DIR] [-o OUT] NAME...",
                "Writes a config-info file with config version N that lists each NAME,\n"
                "in the order given, with the SHA-1 of DIR/NAME as its checksum.\n"
                "\n"
                "A NAME must be relative, without \"..\" components, and readable; any\n"
                "bad NAME stops the command before anything is written. OUT is replaced\n"
                "atomically: readers see the old file or the whole new one.",
                "Exit status: 0 written, 1 a NAME cannot be read, 2 bad arguments or OUT\n"
                "cannot be written.");
  auto options = std::make_shared<Options>();
  app.add_option("NAME", options->names, "a file to list, relative to DIR");
  options->config_version_given =
      app.add_option("--config-version", options->config_version,
                     "a decimal from 0 to 4294967294 (4294967295 means\n"
                     "\"no version\" to every reader)")
          ->type_name("N");
  app.add_option("--dir", options->dir, "the directory the names are relative to (default .)")
      ->type_name("DIR");
  options->out_given =
      app.add_option("-o,--output", options->out,
                     "the file to write (default\nDIR/ostrel_wifi_firmware_config_info.pb)")
          ->type_name("OUT");
  return [options] { return run(*options); };
}

}  // namespace commands
