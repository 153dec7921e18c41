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

// Why a set does not check, by the check's *report, as a reason of the
// install family: below the floor, floor unreadable, memory, or otherwise
// refused (the reason refused). set names it in the words ("the set
// installed in <target>"); after ends them ("" or "; it is left in place").
Failure failure_of_check(const CheckReport& report, const std::string& set, const char* after,
                         int refused);

}  // namespace ostrel_wifi::install
