// The failures of an install's steps that several steps share: a storage
// call that failed, and a check that refused a set. Each is a Status of
// the install family whose message is the words of a line, "<why>", that
// the entry point makes whole ("install into <target>: <why>.").
#pragma once

#include <string>

#include "common/status.h"
#include "ostrel_wifi_firmware_config.h"

namespace ostrel_wifi::install {

// A failure of the storage, after a call that set errno: "<what> <path>:
// <strerror>", the reason as errno says (no space, read-only, no memory,
// otherwise an I/O error).
Status failed_storage(const std::string& what, const std::string& path);

// A switch of directories that failed, after a call that set errno: the
// same words, OSTREL_WIFI_INSTALL_CANNOT_SWITCH.
Status failed_switch(const std::string& what, const std::string& path);

// Why a set does not check, by the check's *report, as a reason of the
// install family: below the floor, floor unreadable, memory, or otherwise
// refused (the reason refused). set names it in the words ("the set
// installed in <target>"); after ends them ("" or "; it is left in place").
Status failure_of_check(const CheckReport& report, const std::string& set, const char* after,
                        int refused);

}  // namespace ostrel_wifi::install
