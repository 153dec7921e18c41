// The check of a config set, as every entry point runs it: the integrity
// check (SHA-1) or the authenticity check (signature, version floor,
// SHA-256 and SHA-1), each reading every file of the set exactly once,
// relative to one descriptor of the set's directory held from the start,
// so that a set replaced during the check is answered from one set alone.
#pragma once

#include <string>

#include "common/status.h"
#include "ostrel_wifi_firmware_config.h"

namespace ostrel_wifi::config_set {

// Runs the check that rules name on the set in dir and says what it found
// in *report (never null), the failure's line in report->message, which is
// not logged (the check's other lines are): dir below root where root is
// not empty (see platform/root.h), as given otherwise; rules.keys_dir and
// rules.floor_dir likewise below rules.root. Every directory is held once,
// at the start. With keep not null, *keep receives the checked bytes of
// every file as sealed memory files; on failure what it holds is to be
// dropped. Throws std::bad_alloc when memory runs out.
bool check_set(const std::string& root, const std::string& dir, const SetRules& rules,
               const FileVerdictSink& on_file, CheckReport* report, ostrel_wifi_config_set* keep);

// check_set() of a device's OTA set by the device's rules, the built-in
// directories below root ("" for the device itself): where the trusted-keys
// directory exists, the authenticity check with its keys and the default
// copy's version as floor; where it does not (ENOENT), the integrity check.
// Any other failure to find out fails.
bool check_device_set(const std::string& root, const FileVerdictSink& on_file, CheckReport* report,
                      ostrel_wifi_config_set* keep);

// Logs the failure's line of a check that report tells of, for a caller
// without a report of its own (nothing for a check that passed).
void log_report_failure(const CheckReport& report);

// How lines name dir below root: dir itself where root is empty, otherwise
// root (without its trailing "/"s) joined to dir by one "/".
std::string below_root(const std::string& root, const std::string& dir);

}  // namespace ostrel_wifi::config_set
