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

Status load_failure(int reason, const std::string& path, const std::string& why) {
  return failure(reason, "wifi firmware config info file in %s read error: %s.", path.c_str(),
                 why.c_str());
}

StatusOr<FirmwareConfigInfo> load_config_info(const std::string& path) {
  std::string content;
  // The config-info file is never taken through a symbolic link at its
  // last component: a link planted there cannot redirect the read.
  int error = EBADMSG;  // the parser reports through its result alone
  if (ostrel_wifi::common::read_config_info_file(AT_FDCWD, path.c_str(), &content)) {
    FirmwareConfigInfo info;
    if (info.ParseFromString(content)) return info;
  } else {
    error = errno;
  }
  const int reason = error == EBADMSG ? OSTREL_WIFI_CHECK_CONFIG_INFO_INVALID
                                      : OSTREL_WIFI_CHECK_CONFIG_INFO_UNREADABLE;
  return load_failure(reason, path, strerror(error));
}

namespace {

// The file's contents for an entry point, which logs why there are none.
std::optional<FirmwareConfigInfo> logged_load(const std::string& path) {
  StatusOr<FirmwareConfigInfo> info = load_config_info(path);
  if (!info.ok()) {
    log_failure(info.status());
    return std::nullopt;
  }
  return std::move(*info);
}

}  // namespace

}  // namespace ostrel_wifi::config_info

OSTREL_WIFI_EXPORT std::optional<FirmwareConfigInfo> get_firmware_config_info(
    const std::string& path) {
  return ostrel_wifi::run_without_throwing<std::optional<FirmwareConfigInfo>>(
      "get_firmware_config_info", std::nullopt,
      [&] { return ostrel_wifi::config_info::logged_load(path); });
}

OSTREL_WIFI_EXPORT std::optional<FirmwareConfigInfo> get_ota_updated_firmware_config_info() {
  return ostrel_wifi::run_without_throwing<std::optional<FirmwareConfigInfo>>(
      "get_ota_updated_firmware_config_info", std::nullopt, [] {
        return ostrel_wifi::config_info::logged_load(
            ostrel_wifi::platform::StringPrintf("%s%s", kOtaFirmwareDir, kConfigInfoFileName));
      });
}
