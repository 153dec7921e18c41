// Names of their own for the directories an install makes beside its
// target.
#pragma once

#include <string>

namespace ostrel_wifi::install {

// Six letters or digits, different at each call. A name that exists
// already only costs another try.
std::string unique_suffix();

}  // namespace ostrel_wifi::install
