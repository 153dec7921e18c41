// wifi-fw-config verify: the integrity check of a config set or one file.

#include <memory>
#include <string>

#include "commands.h"
#include "ostrel_wifi_firmware_config.h"

namespace commands {
namespace {

struct Options {
  std::string root, dir, file, checksum;
  const CLI::Option *root_given, *ota_given, *dir_given, *file_given, *checksum_given;
};

int run(const Options& options) {
  const bool root = options.root_given->count() > 0, ota = options.ota_given->count() > 0,
             dir = options.dir_given->count() > 0;
  std::string subject;
  bool intact;
  if (options.file_given->count() > 0) {
    if (options.checksum_given->count() == 0) throw cli::UsageError("give FILE and CHECKSUM");
    if (ota || dir || root) throw cli::UsageError("FILE CHECKSUM goes without --ota, --dir or --root");
    subject = options.file;
    intact = verify_config_file_integrity(options.file, options.checksum);
  } else {
    if (ota && dir) throw cli::UsageError("give one of --ota or --dir DIR");
    if (root && dir) throw cli::UsageError("--root goes with --ota");
    if (dir) {
      subject = cli::as_directory(options.dir);
      intact = verify_ostrel_vendor_wifi_config_integrity(subject.c_str());
    } else if (!options.root.empty()) {
      subject = cli::below_root(options.root, kOtaFirmwareDir);
      intact = verify_ostrel_vendor_wifi_config_integrity(subject.c_str());
    } else {
      subject = kOtaFirmwareDir;
      intact = verify_ostrel_ota_updated_wifi_config_integrity();
    }
  }
  cli::print(subject + ": " + (intact ? "intact" : "NOT intact") + "\n");
  return intact ? cli::kYes : cli::kNo;
}

}  // namespace

Run verify(CLI::App& app) {
  cli::describe(app,
                "verify [--root DIR] [--ota | --dir DIR]\n"
                "verify FILE CHECKSUM",
                "Checks every file that a config-info file lists against the SHA-1\n"
                "recorded for it, in list order, stopping at the first that fails; or\n"
                "one FILE against a CHECKSUM of 40 lowercase hexadecimal characters.\n"
                "The log lines on stderr name the file that failed.",
                "Exit status: 0 intact, 1 not intact or nothing to check, 2 bad arguments.");
  auto options = std::make_shared<Options>();
  options->file_given = app.add_option("FILE", options->file, "one file to check");
  options->checksum_given = app.add_option("CHECKSUM", options->checksum, "the SHA-1 that FILE must have");
  options->ota_given =
      app.add_flag("--ota", "the OTA copy in /data/vendor/firmware/wifi/ (the default)");
  options->dir_given =
      app.add_option("--dir", options->dir, "the config-info file in DIR, listed files read below DIR")
          ->type_name("DIR");
  options->root_given =
      app.add_option("--root", options->root,
                     "take the built-in directories below DIR (a device image)")
          ->type_name("DIR");
  return [options] { return run(*options); };
}

}  // namespace commands
