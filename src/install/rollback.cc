/*
 * Holds a set against two version floors, that of the set already installed and that of the floor
 * record, and checks the copy once it is written. The installed set and the copy are both checked
 * by what rules_of() derives from the opening of the new set, so the same keys judge all of them.
 * Both floors end in refuse_below(), which words the refusal.
 */
#include "install/rollback.h"

#include <cerrno>
#include <cstring>

#include "common/floor_format.h"
#include "config_set/check.h"
#include "floor/store.h"
#include "log.h"

namespace ostrel_wifi::install {

SetRules rules_of(const config_set::OpenedWith& opened_with) {
  SetRules rules;
  rules.keys_dir = opened_with.keys_dir;
  rules.root = opened_with.keys_root;
  rules.keys_in_root = !opened_with.keys_root.empty();
  rules.min_version = opened_with.floor;
  return rules;
}

namespace {

// A set of version (kNoConfigVersion for none) below floor, that of what
// names: refused as a rollback.
Status refuse_below(uint32_t version, uint32_t floor, const std::string& what) {
  // With floor 7, versions 7 and 8 pass and 6 is refused. A set without a version is refused
  // whatever the floor, 0 included, so its marker value is never compared as a number.
  if (version != kNoConfigVersion && version >= floor) return Status();
  const std::string start = version == kNoConfigVersion
                                ? std::string("it carries no config version, below ")
                                : "its config version " + std::to_string(version) + " is below ";
  return Status(OSTREL_WIFI_INSTALL_ROLLBACK,
                start + std::to_string(floor) + ", that of " + what + ": refused as a rollback");
}

}  // namespace

Status refuse_rollback(const ostrel_wifi_config_set& set, const std::string& root,
                       const std::string& target_dir, const std::string& target,
                       uint32_t* installed_version) {
  // Checked quietly: a set installed that does not check only sets no
  // floor, and the lines of a check that passed (each file's digests) are
  // no business of the install's.
  CheckReport report;
  bool checks = false;
  quietly([&] {
    checks = config_set::check_set(root, target_dir, rules_of(set.opened_with), nullptr, &report,
                                   nullptr);
  });
  *installed_version = report.config_version;
  // The caller has its version by now even where the check failed, so a version reported there
  // need not have served as a floor.
  if (!checks || report.config_version == kNoConfigVersion) return Status();
  return refuse_below(set.version, report.config_version, "the set installed in " + target);
}

Status refuse_below_floor_record(const ostrel_wifi_config_set& set,
                                 const platform::HeldDirectory* root, const std::string& target_dir,
                                 const std::string& target) {
  // The same record by two paths: this one, from target, is for messages, while the one from
  // target_dir is resolved below root.
  const std::string name = common::floor_record_path(target);
  ostrel_wifi_floor_record record;
  const int found =
      floor::read_record({root, common::floor_record_path(target_dir), name}, &record);
  if (found == OSTREL_WIFI_FLOOR_ABSENT) return Status();
  // A record that is there but unreadable may hold a higher floor, so it stops the install, unlike
  // an installed set that does not check.
  if (found == OSTREL_WIFI_FLOOR_FAILED) {
    return Status(OSTREL_WIFI_INSTALL_FLOOR_UNREADABLE,
                  "the floor record " + name + " cannot be read: " + strerror(errno));
  }
  // A record committed under other keys sets no floor.
  if (set.opened_with.keys_digest != record.keys_digest) return Status();
  return refuse_below(set.version, record.config_version, "the floor record " + name);
}

bool installed_copy_checks(const ostrel_wifi_config_set& set, const std::string& root,
                           const std::string& target_dir) {
  CheckReport report;
  const config_set::OpenedWith& opened_with = set.opened_with;
  const bool checks =
      config_set::check_set(root, target_dir, rules_of(opened_with), nullptr, &report, nullptr);
  config_set::log_report_failure(report);
  // Passing the check is not enough, since another valid set under the same keys would pass too:
  // the digest ties the copy to the config-info file that was opened. The policy values are
  // compared only where the set was opened with the authenticity check.
  return checks && report.config_info_sha256 == opened_with.config_info_sha256 &&
         (!opened_with.authenticity || (report.policy_threshold == opened_with.policy_threshold &&
                                        report.policy_compatible == opened_with.policy_compatible));
}

}  // namespace ostrel_wifi::install
