// wifi-fw-config status: both versions and the OTA verdict at a glance.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "authenticity.h"
#include "commands.h"
#include "config_set.h"
#include "ostrel_wifi_firmware_config.h"
#include "text.h"

namespace commands {
namespace {

struct Options {
  std::string root;
  bool json = false;
  const CLI::Option* root_given;
};

std::string shown(uint32_t version) {
  return version == kNoConfigVersion ? "none" : std::to_string(version);
}

std::string version_json(uint32_t version) {
  return version == kNoConfigVersion ? "null" : std::to_string(version);
}

int run(const Options& options) {
  const bool below = options.root_given->count() > 0;
  const std::string vendor_dir =
      below ? cli::below_root(options.root, kVendorFirmwareDir) : kVendorFirmwareDir;
  const std::string ota_dir =
      below ? cli::below_root(options.root, kOtaFirmwareDir) : kOtaFirmwareDir;
  const uint32_t vendor_version = get_ostrel_vendor_wifi_config_version(vendor_dir.c_str());
  const config_set::Checked ota = config_set::check(ota_dir);
  // Where the device holds trusted keys, the answer is whether the OTA copy
  // is authentic, with the default copy's version as its floor.
  const std::string keys_dir =
      below ? cli::below_root(options.root, kTrustedKeysDir) : kTrustedKeysDir;
  std::error_code no_keys;
  std::optional<authenticity::Checked> signed_ota;
  if (std::filesystem::is_directory(keys_dir, no_keys)) {
    // An OTA copy that lists no file, or cannot be loaded, is not authentic
    // either: it is not read again, so that its lines are written once.
    const uint32_t floor = vendor_version == kNoConfigVersion ? 0 : vendor_version;
    signed_ota = ota.files.empty() ? authenticity::Checked()
                                   : authenticity::check(ota_dir, keys_dir, floor);
  }
  const bool yes = signed_ota ? signed_ota->authentic : ota.intact;

  if (options.json) {
    std::string authenticity_json;
    if (signed_ota) {
      authenticity_json = ", \"authenticity\": {\"keys_dir\": " + text::json_string(keys_dir) +
                          ", \"signature\": " +
                          authenticity::json_signature(signed_ota->signature) + ", \"verdict\": " +
                          authenticity::json_verdict(signed_ota->authentic) + "}";
    }
    cli::print("{\"format_version\": " + std::to_string(config_set::kJsonFormatVersion) +
               ", \"default\": {\"dir\": " + text::json_string(vendor_dir) +
               ", \"config_version\": " + version_json(vendor_version) + "}" + ", \"ota\": {" +
               config_set::json_members(ota) + "}" +
               ", \"verdict\": " + config_set::json_verdict(ota.intact) + authenticity_json +
               "}\n");
  } else {
    cli::print("default config version  " + shown(vendor_version) + "  (" + vendor_dir + ")\n" +
               "OTA config version      " + shown(ota.config_version) + "  (" + ota_dir + ")\n" +
               "OTA config files        " + (ota.intact ? "intact" : "NOT intact") + "\n");
    if (signed_ota) {
      cli::print("OTA signature           " + authenticity::shown(signed_ota->signature) + "\n" +
                 "OTA config set          " +
                 (signed_ota->authentic ? "authentic" : "NOT authentic") + "\n");
    }
  }
  return yes ? cli::kYes : cli::kNo;
}

}  // namespace

Run status(CLI::App& app) {
  cli::describe(app, "status [--root DIR] [--json]",
                "Shows the config version of the default copy (/vendor/firmware/), that\n"
                "of the OTA copy (/data/vendor/firmware/wifi/), and whether every file\n"
                "that the OTA copy lists is intact. With --json, one JSON object:\n"
                "  {\"format_version\": 1,\n"
                "   \"default\": {\"dir\": \"...\", \"config_version\": N or null},\n"
                "   \"ota\": {\"dir\": \"...\", \"config_version\": N or null,\n"
                "           \"files\": [{\"file_name\": \"...\", \"file_name_base64\": \"...\",\n"
                "                      \"verdict\": \"intact\"}, ...]},\n"
                "   \"verdict\": \"intact\" or \"not_intact\"}\n"
                "where a file's verdict is intact, mismatch, unreadable, refused (a\n"
                "name that leaves the directory) or not_checked (after the check\n"
                "stopped at an earlier file).\n"
                "\n"
                "Where the device holds trusted keys\n"
                "(/vendor/firmware/ostrel_wifi_firmware_config_keys/), also the verdict on\n"
                "the OTA copy's signature and whether the OTA copy is authentic (no older\n"
                "than the default copy); the JSON object then adds \"authenticity\":\n"
                "{\"keys_dir\": \"...\", \"signature\": {...}, \"verdict\": \"authentic\" or\n"
                "\"not_authentic\"}, its signature as 'wifi-fw-config verify --help' shows.",
                "Exit status: 0 the OTA copy verifies (is authentic, where there are trusted\n"
                "keys), 1 it does not, 2 bad arguments.");
  auto options = std::make_shared<Options>();
  options->root_given = app.add_option("--root", options->root,
                                       "take the built-in directories below DIR (a device image)")
                            ->type_name("DIR");
  app.add_flag("--json", options->json, "print one JSON object");
  return [options] { return run(*options); };
}

}  // namespace commands
