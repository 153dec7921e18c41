// A revert: the previous set kept beside a set on trial, checked by the
// device's rules, switched back in its place, checked once more there, and
// the rejected set removed.

#include <new>
#include <optional>
#include <string>

#include "common/floor_format.h"
#include "common/previous_set.h"
#include "config_set/check.h"
#include "install/failure.h"
#include "install/install.h"
#include "install/installation.h"
#include "ostrel_wifi_firmware_config.h"
#include "platform/root.h"

namespace ostrel_wifi::install {
namespace {

// The rules by which a device checks its OTA set, for a set in any
// directory below root: the trusted keys where they exist, with the
// default copy's version as floor, the integrity check where they do not;
// and the floor record beside the target.
SetRules device_rules(const std::string& root, const std::string& target_dir) {
  SetRules rules;
  rules.keys_dir = kTrustedKeysDir;
  rules.keys_optional = true;
  rules.floor_dir = kVendorFirmwareDir;
  rules.root = root;
  rules.keys_in_root = !root.empty();
  rules.floor_record = common::floor_record_path(target_dir);
  return rules;
}

}  // namespace

// Reverts target_dir below root ("" for none), target in lines.
Status revert(const std::string& root, const std::string& target_dir, const std::string& target) {
  std::optional<platform::HeldDirectory> held_root;
  if (!root.empty()) held_root.emplace(nullptr, root);
  Installation installation(held_root ? &*held_root : nullptr, target_dir, target, "revert of");
  // The install's lock, held to the end: no install or commit changes the
  // sets meanwhile.
  if (Status failure = installation.begin(); !failure.ok()) return failure;
  installation.settle_leftovers();
  if (!installation.has_previous()) {
    return Status(OSTREL_WIFI_INSTALL_NO_PREVIOUS,
                  "there is no previous set " + installation.previous_dir());
  }
  const SetRules rules = device_rules(root, target_dir);
  const std::string previous_dir = common::previous_set_dir(target_dir);
  // Its directory was the OTA directory's, whose writer may have changed
  // it since: it is checked as any set a device opens.
  CheckReport previous;
  if (!config_set::check_set(root, previous_dir, rules, nullptr, &previous, nullptr)) {
    config_set::log_report_failure(previous);
    return failure_of_check(previous, "the previous set in " + installation.previous_dir(),
                            "; it is left in place", OSTREL_WIFI_INSTALL_PREVIOUS_INVALID);
  }
  if (Status failure = installation.switch_previous_in(previous.config_info_sha256);
      !failure.ok()) {
    return failure;
  }
  bool checks = false;
  try {
    CheckReport in_place;
    checks = config_set::check_set(root, target_dir, rules, nullptr, &in_place, nullptr) &&
             in_place.config_info_sha256 == previous.config_info_sha256;
    config_set::log_report_failure(in_place);
  } catch (...) {
    // Memory ran out: the set put back is unchecked, so the one on trial
    // goes back.
    installation.switch_previous_back();
    throw;
  }
  if (!checks) {
    const Status back = installation.switch_previous_back();
    return Status(OSTREL_WIFI_INSTALL_PREVIOUS_INVALID,
                  back.ok() ? "the previous set put back in " + target +
                                  " does not check; the set on trial is back"
                            : "the previous set put back does not check, and " + back.message());
  }
  // The previous set is in place and durable: a rejected set that cannot
  // be removed now, memory running out included, is a leftover, which the
  // next install settles; the revert is done.
  try {
    installation.remove_rejected();
  } catch (const std::bad_alloc&) {
  }
  return Status();
}

}  // namespace ostrel_wifi::install
