// wifi-fw-config version: the config version of one copy.

#include <memory>
#include <string>

#include "commands.h"
#include "files.h"
#include "ostrel_wifi_firmware_config.h"

namespace wifi_fw_config {
namespace {

struct Options {
  std::string root, dir, file;
  const CLI::Option *root_given, *ota_given, *dir_given, *file_given;
};

uint32_t found_version(const Options& options) {
  if (options.dir_given->count() > 0) {
    return get_ostrel_vendor_wifi_config_version(existing_directory("--dir", options.dir).c_str());
  }
  if (options.file_given->count() > 0) {
    const std::optional<FirmwareConfigInfo> info = load_config_info(options.file);
    if (!info) return kNoConfigVersion;
    return info->has_config_version() ? info->config_version() : kNoConfigVersion;
  }
  const bool ota = options.ota_given->count() > 0;
  if (options.root_given->count() == 0) {
    return ota ? get_ostrel_ota_updated_wifi_config_version()
               : get_ostrel_default_vendor_wifi_config_version();
  }
  return get_ostrel_vendor_wifi_config_version(
      below_root(options.root, ota ? kOtaFirmwareDir : kVendorFirmwareDir).c_str());
}

int run(const Options& options) {
  const uint32_t found = found_version(options);
  if (found == kNoConfigVersion) {
    print("none\n");
    return kNo;
  }
  print(std::to_string(found) + "\n");
  return kYes;
}

}  // namespace

Run version(CLI::App& app) {
  describe(app, "version [--root DIR] [--default | --ota | --dir DIR | FILE]",
                "Prints the config version as an unsigned decimal, or \"none\" when no\n"
                "version is available (missing or unparsable file, or no version stored).\n"
                "A FILE of \"-\" is standard input (\"./-\" names a file called \"-\").",
                "Exit status: 0 version printed, 1 none, 2 bad arguments (a --dir DIR or\n"
                "--root DIR that does not exist or is no directory).");
  auto options = std::make_shared<Options>();
  CLI::Option* file = app.add_option("FILE", options->file, "the config-info file FILE");
  CLI::Option* default_copy =
      app.add_flag("--default", "the default copy in /vendor/firmware/ (the default)");
  CLI::Option* ota = app.add_flag("--ota", "the OTA copy in /data/vendor/firmware/wifi/");
  CLI::Option* dir = app.add_option("--dir", options->dir, "the copy in DIR")->type_name("DIR");
  CLI::Option* root = app.add_option("--root", options->root,
                                     "take the built-in directories below DIR (a device image)")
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
