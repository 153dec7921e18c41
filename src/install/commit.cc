// A commit: the set installed in a target, checked by the device's rules
// under the install's lock, and the floor record raised to its version.

#include <cerrno>
#include <cstring>
#include <new>
#include <optional>
#include <string>

#include "common/floor_format.h"
#include "common/hex.h"
#include "config_set/check.h"
#include "floor/store.h"
#include "install/failure.h"
#include "install/install.h"
#include "install/installation.h"
#include "ostrel_wifi_firmware_config.h"
#include "platform/root.h"

namespace ostrel_wifi::install {
namespace {

// The record of the set the check passed.
ostrel_wifi_floor_record record_of(const CheckReport& report) {
  ostrel_wifi_floor_record record = {};
  record.config_version = report.config_version;
  const std::string sha256 = common::encode_hex(report.config_info_sha256);
  std::memcpy(record.config_info_sha256, sha256.data(), sha256.size());  // 64 characters
  std::memcpy(record.keys_digest, report.keys_digest.data(), report.keys_digest.size());
  return record;
}

bool same_record(const ostrel_wifi_floor_record& a, const ostrel_wifi_floor_record& b) {
  return a.config_version == b.config_version &&
         std::strcmp(a.config_info_sha256, b.config_info_sha256) == 0 &&
         std::strcmp(a.keys_digest, b.keys_digest) == 0;
}

}  // namespace

// Commits the set in target_dir below root ("" for none), target in lines.
Status commit(const std::string& root, const std::string& target_dir, const std::string& target,
              ostrel_wifi_floor_record* committed) {
  std::optional<platform::HeldDirectory> held_root;
  if (!root.empty()) held_root.emplace(nullptr, root);
  Installation installation(held_root ? &*held_root : nullptr, target_dir, target, "commit of");
  // The install's lock, held until the record is written: no install,
  // commit or revert changes the set or the record meanwhile.
  if (Status failure = installation.begin(); !failure.ok()) return failure;
  installation.settle_leftovers();
  // The device's rules, of the image below root where there is one: its
  // trusted keys where it has them, its default copy, and the record beside
  // the target.
  SetRules rules;
  rules.root = root;
  rules.keys_dir = kTrustedKeysDir;
  rules.keys_in_root = !root.empty();
  rules.keys_optional = true;
  rules.floor_dir = kVendorFirmwareDir;
  rules.floor_record = common::floor_record_path(target_dir);
  const std::string record = config_set::below_root(root, rules.floor_record);
  CheckReport report;
  if (!config_set::check_set(root, target_dir, rules, nullptr, &report, nullptr)) {
    config_set::log_report_failure(report);
    return failure_of_check(report, "the set installed in " + target, "",
                            OSTREL_WIFI_INSTALL_CHECK_FAILED);
  }
  // The check passed the floor: a record that binds is at most this
  // version, so the record is never lowered. One made under other keys is
  // replaced, whatever its version.
  const ostrel_wifi_floor_record next = record_of(report);
  const bool unchanged = report.floor_record_state == OSTREL_WIFI_FLOOR_FOUND &&
                         report.floor_record_binds && same_record(report.floor_record, next);
  if (!unchanged &&
      !floor::write_record({held_root ? &*held_root : nullptr, rules.floor_record, record}, next)) {
    return Status(OSTREL_WIFI_INSTALL_FLOOR_UNWRITABLE,
                  "the floor record " + record + " cannot be written: " + strerror(errno));
  }
  *committed = next;
  // The trial is over once the record is durable: the previous set goes. One
  // that cannot be removed, memory running out included, is a warning line,
  // and the next commit removes it.
  try {
    installation.remove_previous_set();
  } catch (const std::bad_alloc&) {
  }
  return Status();
}

}  // namespace ostrel_wifi::install
