// Loading a config-info file into a FirmwareConfigInfo.

#include "config_info/loader.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "common/small_files.h"
#include "ostrel_wifi_firmware_config.h"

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

}  // namespace ostrel_wifi::config_info
