// wifi-fw-config verify: the integrity check of a config set or one file.

#include <algorithm>
#include <memory>
#include <string>

#include "commands.h"
#include "ostrel_wifi_firmware_config.h"

namespace commands {
namespace {

struct Options {
  std::string root, dir, file, checksum, keys, min_version;
  const CLI::Option *root_given, *ota_given, *dir_given, *file_given, *checksum_given, *keys_given,
      *min_version_given;
};

// The version of the default copy below root, or 0 when it has none.
uint32_t default_copy_version(const std::string& root) {
  const uint32_t version =
      get_ostrel_vendor_wifi_config_version(cli::below_root(root, kVendorFirmwareDir).c_str());
  return version == kNoConfigVersion ? 0 : version;
}

// The authenticity check of the set in dir with the keys of keys_dir.
int verify_authenticity(const std::string& dir, const std::string& keys_dir, uint32_t floor) {
  SignatureVerdict signature;
  const bool authentic = verify_config_set_authenticity(dir, keys_dir, floor, nullptr, &signature);
  cli::print(dir + ": " +
             (authentic ? "authentic, signed by key " + signature.key_id : "NOT authentic") + "\n");
  return authentic ? cli::kYes : cli::kNo;
}

int run(const Options& options) {
  const bool root = options.root_given->count() > 0, ota = options.ota_given->count() > 0,
             dir = options.dir_given->count() > 0;
  if (options.keys_given->count() > 0) {
    if (options.file_given->count() > 0) throw cli::UsageError("--keys checks a set, not FILE");
    if (dir && (ota || root)) throw cli::UsageError("give one of --dir DIR or --root DIR");
    const uint32_t min_version =
        options.min_version_given->count() > 0
            ? cli::parse_config_version("--min-version", options.min_version)
            : 0;
    const std::string keys = cli::as_directory(options.keys);
    if (dir) return verify_authenticity(cli::as_directory(options.dir), keys, min_version);
    // The OTA copy is never older than the default copy beside it.
    return verify_authenticity(cli::below_root(options.root, kOtaFirmwareDir), keys,
                               std::max(min_version, default_copy_version(options.root)));
  }
  if (options.min_version_given->count() > 0) {
    throw cli::UsageError("--min-version goes with --keys");
  }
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
                "verify --keys KEYS [--min-version N] [--dir DIR | --root DIR]\n"
                "verify FILE CHECKSUM",
                "Checks every file that a config-info file lists against the SHA-1\n"
                "recorded for it, in list order, stopping at the first that fails; or\n"
                "one FILE against a CHECKSUM of 40 lowercase hexadecimal characters.\n"
                "\n"
                "With --keys, checks that the set is authentic: signed by one of the\n"
                "Ed25519 public keys KEYS/*.pem, of config version N or later (with\n"
                "--root or for the OTA copy, also no older than the default copy), and\n"
                "every listed file with the SHA-256 and SHA-1 recorded for it.\n"
                "The log lines on stderr name what failed.",
                "Exit status: 0 intact / authentic, 1 not, or nothing to check, 2 bad\n"
                "arguments.");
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
  options->keys_given =
      app.add_option("--keys", options->keys, "check authenticity with the public keys in KEYS")
          ->type_name("KEYS");
  options->min_version_given =
      app.add_option("--min-version", options->min_version,
                     "with --keys: the oldest config version accepted (default 0)")
          ->type_name("N");
  return [options] { return run(*options); };
}

}  // namespace commands
