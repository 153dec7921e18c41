// Compiled with the tool's include path, this must build: what the tool
// may include.
#include "common/signed_format.h"
#include "ostrel_wifi_firmware_config.h"
#include "platform/file.h"
