// Where an install keeps the set that a set on trial replaced: beside the
// target, in the same parent, ".<name>.previous".
#pragma once

#include <string>

namespace ostrel_wifi::common {

// The previous set's entry for a target whose name (its last component)
// is name.
std::string previous_set_name(const std::string& name);

// The previous set's directory for the target directory target (a
// trailing "/" allowed), ending in "/": "/data/vendor/firmware/wifi/"
// gives "/data/vendor/firmware/.wifi.previous/".
std::string previous_set_dir(const std::string& target);

}  // namespace ostrel_wifi::common
