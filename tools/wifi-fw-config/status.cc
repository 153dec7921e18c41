// wifi-fw-config status: both versions and the OTA verdict at a glance.

#include <filesystem>
#include <memory>
#include <system_error>
#include <string>

#include "commands.h"
#include "ostrel_wifi_firmware_config.h"

namespace commands {
namespace {

struct Options {
  std::string root;
};

std::string shown(uint32_t version) {
  return version == kNoConfigVersion ? "none" : std::to_string(version);
}

std::string shown(const SignatureVerdict& signature) {
  switch (signature.status) {
    case SignatureStatus::kValid: return "valid, key " + signature.key_id;
    case SignatureStatus::kUnsigned: return "unsigned";
    case SignatureStatus::kInvalid: return "invalid: " + signature.reason;
    case SignatureStatus::kNotChecked: break;
  }
  return "not checked";
}

int run(const Options& options) {
  const std::string vendor_dir = cli::below_root(options.root, kVendorFirmwareDir);
  const std::string ota_dir = cli::below_root(options.root, kOtaFirmwareDir);
  const uint32_t vendor_version = get_ostrel_vendor_wifi_config_version(vendor_dir.c_str());
  const uint32_t ota_version = get_ostrel_vendor_wifi_config_version(ota_dir.c_str());
  const bool intact = verify_ostrel_vendor_wifi_config_integrity(ota_dir.c_str());

  cli::print("default config version  " + shown(vendor_version) + "  (" + vendor_dir + ")\n" +
             "OTA config version      " + shown(ota_version) + "  (" + ota_dir + ")\n" +
             "OTA config files        " + (intact ? "intact" : "NOT intact") + "\n");
  const std::string keys_dir = cli::below_root(options.root, kTrustedKeysDir);
  std::error_code no_keys;
  if (!std::filesystem::is_directory(keys_dir, no_keys)) return intact ? cli::kYes : cli::kNo;

  // With trusted keys on the device, the answer is whether the OTA copy is
  // authentic, with the default copy's version as its floor.
  SignatureVerdict signature;
  const bool authentic = verify_config_set_authenticity(
      ota_dir, keys_dir, vendor_version == kNoConfigVersion ? 0 : vendor_version, nullptr,
      &signature);
  cli::print("OTA signature           " + shown(signature) + "\n" +
             "OTA config set          " + (authentic ? "authentic" : "NOT authentic") + "\n");
  return authentic ? cli::kYes : cli::kNo;
}

}  // namespace

Run status(CLI::App& app) {
  cli::describe(app, "status [--root DIR]",
                "Shows the config version of the default copy (/vendor/firmware/), that\n"
                "of the OTA copy (/data/vendor/firmware/wifi/), and whether every file\n"
                "that the OTA copy lists is intact. Where the device holds trusted keys\n"
                "(/vendor/firmware/ostrel_wifi_firmware_config_keys/), also the verdict\n"
                "on the OTA copy's signature, and whether the OTA copy is authentic.",
                "Exit status: 0 the OTA copy verifies (is authentic, where there are\n"
                "trusted keys), 1 it does not, 2 bad arguments.");
  auto options = std::make_shared<Options>();
  app.add_option("--root", options->root,
                 "take the built-in directories below DIR (a device image)")
      ->type_name("DIR");
  return [options] { return run(*options); };
}

}  // namespace commands
