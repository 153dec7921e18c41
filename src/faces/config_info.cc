// Config version queries: one config-info file each, no fallback.

#include <cstdint>
#include <optional>
#include <string>

#include "config_info/loader.h"
#include "log.h"
#include "no_throw.h"
#include "ostrel_wifi_firmware_config.h"
#include "platform/strings.h"

using ostrel_wifi::log_error;
using ostrel_wifi::run_without_throwing;

namespace {

uint32_t config_version_of(const std::string& path) {
  const ostrel_wifi::StatusOr<FirmwareConfigInfo> info =
      ostrel_wifi::config_info::load_config_info(path);
  ostrel_wifi::log_failure(info.status());
  if (!info.ok() || !info->has_config_version()) return kNoConfigVersion;
  return static_cast<uint32_t>(info->config_version());
}

uint32_t version_in_dir(const char* entry_point, const char* dir) {
  return run_without_throwing<uint32_t>(entry_point, kNoConfigVersion, [&] {
    return config_version_of(ostrel_wifi::platform::StringPrintf("%s%s", dir, kConfigInfoFileName));
  });
}

}  // namespace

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
  if (dir == nullptr) {
    log_error("wifi firmware config version: no directory given.");
    return kNoConfigVersion;
  }
  return version_in_dir("get_ostrel_vendor_wifi_config_version", dir);
}
