// What an opened config set holds: the checked bytes of each of its files,
// in sealed memory files that the set owns.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ostrel_wifi_firmware_config.h"
#include "platform/unique_fd.h"

struct ostrel_wifi_config_set {
  uint32_t version = kNoConfigVersion;
  std::vector<std::string> names;  // as listed, up to the first NUL byte
  std::vector<std::unique_ptr<ostrel_wifi::platform::UniqueFd>> files;  // one per name
  std::unique_ptr<ostrel_wifi::platform::UniqueFd> config_info;
  std::unique_ptr<ostrel_wifi::platform::UniqueFd> signature;  // null for an unsigned set
};
