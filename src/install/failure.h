// Why a step of an install failed: its reason (an OSTREL_WIFI_INSTALL_*
// constant) and the words of its one line.
#pragma once

#include <string>

#include "ostrel_wifi_firmware_config.h"

namespace ostrel_wifi::install {

struct Failure {
  int reason = OSTREL_WIFI_INSTALL_OK;
  std::string why;  // empty on success
  bool ok() const { return reason == OSTREL_WIFI_INSTALL_OK; }
};

// A failure for reason, in words.
Failure failed(int reason, std::string why);

// A failure of the storage, after a call that set errno: "<what> <path>:
// <strerror>", the reason as errno says (no space, read-only, no memory,
// otherwise an I/O error).
Failure failed_storage(const std::string& what, const std::string& path);

}  // namespace ostrel_wifi::install
