// The library's layers that the tool shares (src/common/, src/platform/),
// and the public types it uses, by the short names the tool's code uses.
#pragma once

#include "ostrel_wifi_firmware_config.h"

namespace ostrel_wifi::common {}
namespace ostrel_wifi::platform {}

namespace wifi_fw_config {

namespace common = ostrel_wifi::common;
namespace platform = ostrel_wifi::platform;

using ostrel_wifi::FileVerdict;
using ostrel_wifi::FileVerdictSink;
using ostrel_wifi::SignatureStatus;
using ostrel_wifi::SignatureVerdict;

}  // namespace wifi_fw_config
