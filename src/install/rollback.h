// The checks of an install against the set it replaces and of the copy it
// wrote, by the rules the set was opened with.
#pragma once

#include <string>

#include "config_set/opened_set.h"
#include "install/failure.h"
#include "platform/root.h"

namespace ostrel_wifi::install {

// The rules of the set's own check, with the floor it passed as
// min_version and the keys required where it was the authenticity check.
SetRules rules_of(const config_set::OpenedWith& opened_with);

// Refuses set as a rollback where the set installed in target checks by
// set's rules and carries a higher version (a set without a version is
// below any). An equal version is a repair. The installed set is checked
// quietly: one that does not check only sets no floor.
// The installed set is target_dir below root ("" for none), target in
// lines; *installed_version is its version as read (kNoConfigVersion for
// none).
Status refuse_rollback(const ostrel_wifi_config_set& set, const std::string& root,
                       const std::string& target_dir, const std::string& target,
                       uint32_t* installed_version);

// Refuses set as a rollback where the floor record beside the target
// binds set's keys (the empty digest for a set without them) and holds a
// higher version; an equal version is a repair. A record that does not
// exist sets no floor, one that cannot be read fails. The target is
// target_dir below root (null for none), target in lines.
Status refuse_below_floor_record(const ostrel_wifi_config_set& set,
                                 const platform::HeldDirectory* root, const std::string& target_dir,
                                 const std::string& target);

// Whether the copy in target checks by set's rules, under the same policy,
// and holds the very config-info file that was checked; the check's lines
// are written.
bool installed_copy_checks(const ostrel_wifi_config_set& set, const std::string& root,
                           const std::string& target_dir);

}  // namespace ostrel_wifi::install
