// Loading a config-info file into a FirmwareConfigInfo.

#include "config_info/loader.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "common/small_files.h"
#include "log.h"
#include "no_throw.h"
#include "ostrel_wifi_firmware_config.h"
#include "platform/strings.h"

namespace ostrel_wifi::config_info {

void log_load_failure(const std::string& path, int error) {
  log_error("wifi firmware config info file in %s read error: %s.", path.c_str(), strerror(error));
}

std::optional<FirmwareConfigInfo> load_config_info(const std::string& path) {
  std::string content;
  // The config-info file is never taken through a symbolic link at its
  // last component: a link planted there cannot redirect the read.
  int failure = EBADMSG;  // the parser reports through its result alone
  if (ostrel_wifi::common::read_config_info_file(AT_FDCWD, path.c_str(), &content)) {
    FirmwareConfigInfo info;
    if (info.ParseFromString(content)) return std::optional<FirmwareConfigInfo>(std::move(info));
  } else {
    failure = errno;
  }
  log_load_failure(path, failure);
  return std::nullopt;
}

}  // namespace ostrel_wifi::config_info

OSTREL_WIFI_EXPORT std::optional<FirmwareConfigInfo> get_firmware_config_info(
    const std::string& path) {
  return ostrel_wifi::run_without_throwing<std::optional<FirmwareConfigInfo>>(
      "get_firmware_config_info", std::nullopt,
      [&] { return ostrel_wifi::config_info::load_config_info(path); });
}

OSTREL_WIFI_EXPORT std::optional<FirmwareConfigInfo> get_ota_updated_firmware_config_info() {
  return ostrel_wifi::run_without_throwing<std::optional<FirmwareConfigInfo>>(
      "get_ota_updated_firmware_config_info", std::nullopt, [] {
        return ostrel_wifi::config_info::load_config_info(
            ostrel_wifi::platform::StringPrintf("%s%s", kOtaFirmwareDir, kConfigInfoFileName));
      });
}
