// wifi-fw-config version: the config version of one copy.

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "commands.h"
#include "common/small_files.h"
#include "files.h"
#include "layers.h"
#include "ostrel_wifi_firmware_config.h"
#include "platform/root.h"

namespace wifi_fw_config {
namespace {

struct Options {
  std::string root, dir, file;
  const CLI::Option *root_given, *ota_given, *dir_given, *file_given;
};

const char* builtin_dir(const Options& options) {
  return options.ota_given->count() > 0 ? kOtaFirmwareDir : kVendorFirmwareDir;
}

// The config-info file of the copy the options name.
std::string config_info_path(const Options& options) {
  if (options.file_given->count() > 0) return options.file;
  if (options.dir_given->count() > 0) {
    return existing_directory("--dir", options.dir) + kConfigInfoFileName;
  }
  const char* builtin = builtin_dir(options);
  const std::string dir =
      options.root_given->count() > 0 ? below_root(options.root, builtin) : builtin;
  return dir + kConfigInfoFileName;
}

// The config-info file of the built-in copy in dir below root (path in
// lines), read as the library reads an image's directories: no link leads
// out of the image. Nothing, after a line that says why, when it cannot be
// read or parsed.
std::optional<FirmwareConfigInfo> load_below_root(const std::string& root, const char* dir,
                                                  const std::string& path) {
  const platform::HeldDirectory held_root(nullptr, root);
  const platform::HeldDirectory held(&held_root, dir);
  std::string bytes;
  if (held.fd() == -1) errno = held.error();
  if (held.fd() == -1 || !common::read_config_info_file(held.fd(), kConfigInfoFileName, &bytes)) {
    say(path + ": cannot be read: " + strerror(errno));
    return std::nullopt;
  }
  FirmwareConfigInfo info;
  if (!info.ParseFromString(bytes)) {
    say(path + ": not a config-info file");
    return std::nullopt;
  }
  return info;
}

// Why a config-info file that loads gives no version.
const char* why_no_version(const FirmwareConfigInfo& info) {
  if (info.has_config_version()) return "carries config version 4294967295, which means none";
  return info.ByteSizeLong() == 0 ? "is empty" : "carries no config version";
}

int run(const Options& options) {
  const std::string path = config_info_path(options);
  // Loaded as the version queries load it, whose line says why a file
  // cannot be; FILE in the tool's words. A file that loads but carries no
  // version has no line from the library, so the tool says what it holds.
  const bool below = options.root_given->count() > 0;
  const std::optional<FirmwareConfigInfo> info =
      options.file_given->count() > 0 ? load_config_info(path)
      : below                         ? load_below_root(options.root, builtin_dir(options), path)
                                      : get_firmware_config_info(path);
  if (info && info->has_config_version() && info->config_version() != kNoConfigVersion) {
    print(std::to_string(info->config_version()) + "\n");
    return kYes;
  }
  if (info) say(path + ": " + why_no_version(*info));
  print("none\n");
  return kNo;
}

}  // namespace

Run version(CLI::App& app) {
  describe(app, "version [--root DIR] [--default | --ota | --dir DIR | FILE]",
           "Prints the config version as an unsigned decimal, or \"none\" when no\n"
           "version is available (missing or unparsable file, or no version stored),\n"
           "after a line on stderr that says which. A FILE of \"-\" is standard\n"
           "input (\"./-\" names a file called \"-\").",
           "Exit status: 0 version printed, 1 none, 2 bad arguments (a --dir DIR or\n"
           "--root DIR that does not exist or is no directory).");
  auto options = std::make_shared<Options>();
  CLI::Option* file = app.add_option("FILE", options->file, "the config-info file FILE");
  CLI::Option* default_copy =
      app.add_flag("--default", "the default copy in /vendor/firmware/ (the default)");
  CLI::Option* ota = app.add_flag("--ota", "the OTA copy in /data/vendor/firmware/wifi/");
  CLI::Option* dir = app.add_option("--dir", options->dir, "the copy in DIR")->type_name("DIR");
  CLI::Option* root = app.add_option("--root", options->root,
                                     "take the built-in directories below DIR, a device image"
                                     " (links stay in it)")
                          ->type_name("DIR");
  // One copy; a root only for the built-in ones.
  file->excludes(default_copy, ota, dir, root);
  default_copy->excludes(ota, dir);
  ota->excludes(dir);
  dir->excludes(root);
  options->file_given = file;
  options->ota_given = ota;
  options->dir_given = dir;
  options->root_given = root;
  return [options] { return run(*options); };
}

}  // namespace wifi_fw_config
