// Loading a config-info file, for the library's own use.
#pragma once

#include <string>

#include "common/status.h"
#include "ostrel_wifi_firmware_config.h"

namespace ostrel_wifi::config_info {

// The parsed config-info file at path, or the loader's failure, in its one
// line (see load_failure_line). Throws std::bad_alloc when memory runs
// out.
StatusOr<FirmwareConfigInfo> load_config_info(const std::string& path);

// The loader's failure for the config-info file at path that could not be
// read or parsed, for reason: its line, why in the system's words ("Bad
// message" for bytes that do not parse).
Status load_failure(int reason, const std::string& path, const std::string& why);

}  // namespace ostrel_wifi::config_info
