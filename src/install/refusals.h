// What an install refuses before it changes anything: a target that is
// something other than a config set, and a source and target that overlap.
#pragma once

#include "config_set/opened_set.h"
#include "install/failure.h"
#include "install/installation.h"

namespace ostrel_wifi::install {

// A target that holds anything but has no config-info file at its top is
// not a config set: replacing it would delete what it holds. An absent or
// empty target is fine, and so is a set with extra files.
Status refuse_what_is_not_a_config_set(const Installation& installation);

// Refuses a target that is the set's source directory, lies below it, or
// holds it, by device and inode: removing the previous set would remove
// the source, or the new set would be written into it.
Status refuse_overlap(const Installation& installation, const config_set::OpenedWith& opened_with);

}  // namespace ostrel_wifi::install
