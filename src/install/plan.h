// What an install changes in its target, found before anything changes:
// the files of the set added, changed (other bytes, or not a regular file
// now) and removed (the target's files, and directories, that the set
// does not hold), by name below the target.
#pragma once

#include <string>
#include <vector>

#include "install/failure.h"
#include "install/installation.h"
#include "install/staging.h"

namespace ostrel_wifi::install {

struct Changes {
  std::vector<std::string> added, changed, removed;  // each in name order
};

// Compares the target of installation (after begin()) with files. Links
// in the target are never followed: a link is a file of its own. A
// directory of the target that the set has no file in is removed whole,
// named once, its name ending in "/".
Status changes_of(const Installation& installation, const std::vector<File>& files,
                  Changes* changes);

}  // namespace ostrel_wifi::install
