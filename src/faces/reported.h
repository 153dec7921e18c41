// The guard of the install family's entry points: arguments refused,
// the target directory below the root, the failure's one line, the reason
// and words told to the report, and no exception let out.
#pragma once

#include <string>

#include "common/status.h"
#include "config_set/check.h"
#include "install/installation.h"
#include "log.h"
#include "no_throw.h"
#include "ostrel_wifi_firmware_config.h"
#include "platform/strings.h"

namespace ostrel_wifi::faces {

// Where the failure's line goes: the log (the C face, and the C++ face
// without a report), or the report's message alone (the C++ face with
// one), for its caller to show or drop.
enum class FailureLine { kLogged, kHandedOver };

// Runs step(root, dir, target) for target_dir below root (null for none),
// dir with a trailing "/" and target as the lines name it, and tells its
// failure to *report, its line "<doing> <target>: <why>." going where
// line says. A refusal (non-null) or no target directory is a bad
// argument, said in the line "<command>: <why>."; memory running out
// anywhere is OSTREL_WIFI_INSTALL_NO_MEMORY. Returns the reason.
template <typename Step>
int run_reported(const char* entry_point, const char* command, const char* doing, const char* root,
                 const char* target_dir, const char* refusal, FailureLine line,
                 InstallReport* report, const Step& step) {
  *report = InstallReport();
  const bool answered = run_without_throwing_into<bool>(&report->message, entry_point, false, [&] {
    if (refusal != nullptr || target_dir == nullptr || *target_dir == '\0') {
      report->reason = OSTREL_WIFI_INSTALL_BAD_ARGUMENT;
      report->why = refusal != nullptr ? refusal : "no target directory given";
      report->message = platform::StringPrintf("%s: %s.", command, report->why.c_str());
    } else {
      const std::string below = root != nullptr ? root : "";
      const std::string dir = install::as_directory(target_dir);
      const std::string target = config_set::below_root(below, dir);
      const Status status = step(below, dir, target);
      report->reason = status.reason();
      report->why = status.message();
      if (!status.ok()) {
        report->message =
            platform::StringPrintf("%s %s: %s.", doing, target.c_str(), report->why.c_str());
      }
    }
    if (!report->message.empty() && line == FailureLine::kLogged) {
      log_error("%s", report->message.c_str());
    }
    return true;
  });
  if (!answered) {
    report->reason = OSTREL_WIFI_INSTALL_NO_MEMORY;
    report->why.clear();
    if (!report->message.empty() && line == FailureLine::kLogged) {
      log_error("%s", report->message.c_str());
    }
  }
  return report->reason;
}

}  // namespace ostrel_wifi::faces
