// The config-info entry points: a set's config-info file, and the config
// version queries, one config-info file each, no fallback.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "config_info/loader.h"
#include "log.h"
#include "no_throw.h"
#include "ostrel_wifi_firmware_config.h"
#include "platform/strings.h"

using ostrel_wifi::log_error;
using ostrel_wifi::run_without_throwing;

namespace {

// The file's contents for an entry point, which logs why there are none.
std::optional<FirmwareConfigInfo> logged_load(const std::string& path) {
  // Not const, unlike in config_version_of(), so that the contents can be moved out below without
  // a copy.
  ostrel_wifi::StatusOr<FirmwareConfigInfo> info = ostrel_wifi::config_info::load_config_info(path);
  if (!info.ok()) {
    ostrel_wifi::log_failure(info.status());
    return std::nullopt;
  }
  return std::move(*info);
}

// Gives the version alone. A file that cannot be loaded and a file that records no version both
// give kNoConfigVersion; just the log can tell them apart.
uint32_t config_version_of(const std::string& path) {
  const ostrel_wifi::StatusOr<FirmwareConfigInfo> info =
      ostrel_wifi::config_info::load_config_info(path);
  ostrel_wifi::log_failure(info.status());
  // The status is tested first, because info may be dereferenced only when it holds contents.
  if (!info.ok() || !info->has_config_version()) return kNoConfigVersion;
  return static_cast<uint32_t>(info->config_version());
}

// Nothing is put between dir and the file name: "/a/" gives "/a/" followed by the name, while "/a"
// runs straight into it. The path is built inside the guard, since building a string can run out
// of memory.
uint32_t version_in_dir(const char* entry_point, const char* dir) {
  return run_without_throwing<uint32_t>(entry_point, kNoConfigVersion, [&] {
    return config_version_of(ostrel_wifi::platform::StringPrintf("%s%s", dir, kConfigInfoFileName));
  });
}

}  // namespace

// An empty optional stands for a failed load and for an exception stopped by the guard alike, so
// nothing is thrown to the caller.
OSTREL_WIFI_EXPORT std::optional<FirmwareConfigInfo> get_firmware_config_info(
    const std::string& path) {
  return run_without_throwing<std::optional<FirmwareConfigInfo>>(
      "get_firmware_config_info", std::nullopt, [&] { return logged_load(path); });
}

OSTREL_WIFI_EXPORT std::optional<FirmwareConfigInfo> get_ota_updated_firmware_config_info() {
  return run_without_throwing<std::optional<FirmwareConfigInfo>>(
      "get_ota_updated_firmware_config_info", std::nullopt, [] {
        return logged_load(
            ostrel_wifi::platform::StringPrintf("%s%s", kOtaFirmwareDir, kConfigInfoFileName));
      });
}

OSTREL_WIFI_EXPORT uint32_t get_config_version(const std::string& path) {
  return run_without_throwing<uint32_t>("get_config_version", kNoConfigVersion,
                                        [&] { return config_version_of(path); });
}

extern "C" OSTREL_WIFI_EXPORT uint32_t get_ostrel_default_vendor_wifi_config_version(void) {
  return version_in_dir("get_ostrel_default_vendor_wifi_config_version", kVendorFirmwareDir);
}

extern "C" OSTREL_WIFI_EXPORT uint32_t get_ostrel_ota_updated_wifi_config_version(void) {
  return version_in_dir("get_ostrel_ota_updated_wifi_config_version", kOtaFirmwareDir);
}

extern "C" OSTREL_WIFI_EXPORT uint32_t get_ostrel_vendor_wifi_config_version(const char* dir) {
  // Tested before the path is built, as a null pointer must not reach a %s format. The answer is
  // the same as for a file without a version.
  if (dir == nullptr) {
    log_error("wifi firmware config version: no directory given.");
    return kNoConfigVersion;
  }
  return version_in_dir("get_ostrel_vendor_wifi_config_version", dir);
}
