// Loading a config-info file into a FirmwareConfigInfo.

#include "config_info/loader.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "log.h"
#include "no_throw.h"
#include "ostrel_wifi_firmware_config.h"
#include "platform/file.h"
#include "platform/strings.h"

namespace wifi_config {

std::optional<FirmwareConfigInfo> load_config_info(const std::string& path) {
  std::string content;
  // The config-info file is never taken through a symbolic link at its
  // last component: a link planted there cannot redirect the read.
  if (platform::ReadFileToString(path, &content, /*follow_symlinks=*/false,
                                 kMaxConfigInfoFileSize)) {
    FirmwareConfigInfo info;
    if (info.ParseFromString(content)) return std::optional<FirmwareConfigInfo>(std::move(info));
    // The parser reports through its result alone; without this the line
    // would carry whatever errno last held, often "Success".
    errno = EBADMSG;
  }
  log_error("wifi firmware config info file in %s read error: %s.", path.c_str(),
            strerror(errno));
  return std::nullopt;
}

}  // namespace wifi_config

OSTREL_WIFI_EXPORT std::optional<FirmwareConfigInfo> get_firmware_config_info(
    const std::string& path) {
  return wifi_config::run_without_throwing<std::optional<FirmwareConfigInfo>>(
      "get_firmware_config_info", std::nullopt,
      [&] { return wifi_config::load_config_info(path); });
}

OSTREL_WIFI_EXPORT std::optional<FirmwareConfigInfo> get_ota_updated_firmware_config_info() {
  return wifi_config::run_without_throwing<std::optional<FirmwareConfigInfo>>(
      "get_ota_updated_firmware_config_info", std::nullopt, [] {
        return wifi_config::load_config_info(
            platform::StringPrintf("%s%s", kOtaFirmwareDir, kConfigInfoFileName));
      });
}
