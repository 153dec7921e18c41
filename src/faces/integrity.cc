// The integrity entry points: files against their recorded SHA-1 checksum
// texts, one file, or a config set as ostrel_wifi::config_set::check_set checks it;
// and a file's SHA-1 checksum text.

#include <optional>
#include <string>
#include <utility>

#include "config_set/check.h"
#include "integrity/sha1.h"
#include "log.h"
#include "no_throw.h"
#include "ostrel_wifi_firmware_config.h"

using ostrel_wifi::log_debug;
using ostrel_wifi::log_error;
using ostrel_wifi::run_without_throwing;

namespace {

bool verify_config_set(const char* dir, const ostrel_wifi::FileVerdictSink& on_file) {
  ostrel_wifi::CheckReport report;
  const bool intact = ostrel_wifi::config_set::check_set("", dir, ostrel_wifi::SetRules(), on_file,
                                                         &report, nullptr);
  ostrel_wifi::config_set::log_report_failure(report);
  return intact;
}

}  // namespace

// The debug line is written whenever the checksum was computed, before the
// comparison.
OSTREL_WIFI_EXPORT bool verify_config_file_integrity(const std::string& path,
                                                     const std::string& expected) {
  return run_without_throwing<bool>("verify_config_file_integrity", false, [&] {
    const ostrel_wifi::StatusOr<std::string> actual = ostrel_wifi::integrity::file_sha1(path);
    if (!actual.ok()) {
      ostrel_wifi::log_failure(actual.status());
      return false;
    }
    log_debug("The checksum of file: %s is %s", path.c_str(), actual->c_str());
    // std::string equality: same length and every byte, NULs included.
    return *actual == expected;
  });
}

OSTREL_WIFI_EXPORT bool verify_config_set_integrity(const std::string& dir,
                                                    const ostrel_wifi::FileVerdictSink& on_file) {
  return run_without_throwing<bool>("verify_config_set_integrity", false,
                                    [&] { return verify_config_set(dir.c_str(), on_file); });
}

extern "C" OSTREL_WIFI_EXPORT bool verify_ostrel_vendor_wifi_config_integrity(const char* dir) {
  if (dir == nullptr) {
    log_error("integrity check: no directory given.");
    return false;
  }
  return run_without_throwing<bool>("verify_ostrel_vendor_wifi_config_integrity", false, [&] {
    return verify_config_set(dir, ostrel_wifi::FileVerdictSink());
  });
}

extern "C" OSTREL_WIFI_EXPORT bool verify_ostrel_ota_updated_wifi_config_integrity(void) {
  return run_without_throwing<bool>("verify_ostrel_ota_updated_wifi_config_integrity", false, [] {
    return verify_config_set(kOtaFirmwareDir, ostrel_wifi::FileVerdictSink());
  });
}

// The checksum alone: the line of a failure is not logged here, only the
// legacy line of a read error before it.
OSTREL_WIFI_EXPORT std::optional<std::string> calc_file_sha1checksum(const std::string& path) {
  return run_without_throwing<std::optional<std::string>>(
      "calc_file_sha1checksum", std::nullopt, [&]() -> std::optional<std::string> {
        ostrel_wifi::StatusOr<std::string> sha1 = ostrel_wifi::integrity::file_sha1(path);
        if (!sha1.ok()) return std::nullopt;
        return std::move(*sha1);
      });
}
