// The authenticity entry points: the check of a signed config set, as
// ostrel_wifi::config_set::check_set runs it, without keeping what was read.

#include <string>
#include <utility>

#include "common/floor_format.h"
#include "config_set/check.h"
#include "log.h"
#include "no_throw.h"
#include "ostrel_wifi_firmware_config.h"

using ostrel_wifi::log_error;
using ostrel_wifi::run_without_throwing;

namespace {

// Shared by the C and C++ entry points that are given a directory. It may throw, so each caller
// runs it inside its own guard. The empty first argument to check_set is the root, and the null
// last one means that no file's bytes are kept after the check.
bool verify_set(const std::string& dir, const std::string& keys_dir, uint32_t min_version,
                const ostrel_wifi::FileVerdictSink& on_file,
                ostrel_wifi::SignatureVerdict* signature) {
  // Reset before the first return, so that a refused keys directory leaves a fresh verdict here
  // and not one from the caller's earlier check.
  if (signature != nullptr) *signature = ostrel_wifi::SignatureVerdict();
  // To check_set an empty keys directory means the integrity check; here it
  // is one that does not end in "/".
  if (keys_dir.empty()) {
    log_error("authenticity check: keys directory %s does not end in /.", keys_dir.c_str());
    return false;
  }
  ostrel_wifi::SetRules rules;
  rules.keys_dir = keys_dir;
  rules.min_version = min_version;
  ostrel_wifi::CheckReport report;
  const bool authentic =
      ostrel_wifi::config_set::check_set("", dir, rules, on_file, &report, nullptr);
  // The report is logged while still whole; the next line moves its signature verdict out.
  ostrel_wifi::config_set::log_report_failure(report);
  // Handed over whether or not the check passed, so a caller can read what was found about the
  // signature of a failed set too.
  if (signature != nullptr) *signature = std::move(report.signature);
  return authentic;
}

}  // namespace

OSTREL_WIFI_EXPORT bool verify_config_set_authenticity(const std::string& dir,
                                                       const std::string& keys_dir,
                                                       uint32_t min_version,
                                                       const ostrel_wifi::FileVerdictSink& on_file,
                                                       ostrel_wifi::SignatureVerdict* signature) {
  return run_without_throwing<bool>("verify_config_set_authenticity", false, [&] {
    return verify_set(dir, keys_dir, min_version, on_file, signature);
  });
}

extern "C" OSTREL_WIFI_EXPORT bool verify_ostrel_vendor_wifi_config_authenticity(
    const char* dir, const char* keys_dir, uint32_t min_version) {
  // A std::string must not be built from a null pointer, so both are tested before verify_set is
  // called. With both null, the line names the directory.
  if (dir == nullptr || keys_dir == nullptr) {
    log_error("authenticity check: no %s given.", dir == nullptr ? "directory" : "keys directory");
    return false;
  }
  return run_without_throwing<bool>("verify_ostrel_vendor_wifi_config_authenticity", false, [&] {
    return verify_set(dir, keys_dir, min_version, nullptr, nullptr);
  });
}

extern "C" OSTREL_WIFI_EXPORT bool verify_ostrel_ota_updated_wifi_config_authenticity(void) {
  return run_without_throwing<bool>(
      "verify_ostrel_ota_updated_wifi_config_authenticity", false, [] {
        // No min_version comes from the caller here: the floor is described by the vendor
        // directory and by the record path derived from the OTA directory.
        ostrel_wifi::SetRules rules;
        rules.keys_dir = kTrustedKeysDir;
        rules.floor_dir = kVendorFirmwareDir;
        rules.floor_record = ostrel_wifi::common::floor_record_path(kOtaFirmwareDir);
        ostrel_wifi::CheckReport report;
        const bool authentic = ostrel_wifi::config_set::check_set("", kOtaFirmwareDir, rules,
                                                                  nullptr, &report, nullptr);
        ostrel_wifi::config_set::log_report_failure(report);
        return authentic;
      });
}
