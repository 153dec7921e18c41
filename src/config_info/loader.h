// Loading a config-info file, for the library's own use.
#pragma once

#include <optional>
#include <string>

#include "ostrel_wifi_firmware_config.h"

namespace ostrel_wifi::config_info {

// The parsed config-info file at path, or nothing after the loader's one
// line. Throws std::bad_alloc when memory runs out.
std::optional<FirmwareConfigInfo> load_config_info(const std::string& path);

// The loader's line for the config-info file at path that failed with
// error.
void log_load_failure(const std::string& path, int error);

}  // namespace ostrel_wifi::config_info
