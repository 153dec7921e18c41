// Putting one directory in place of another in the same parent, in one
// atomic step where the file system can.
#pragma once

#include <string>

namespace ostrel_wifi::platform {

// How a switch went.
enum class Switched {
  kFailed,     // errno says why; name is what it was
  kExchanged,  // one renameat2(RENAME_EXCHANGE): incoming now names the previous one
  kParked,     // the file system cannot exchange (EINVAL): name was renamed to
               // parked, then incoming to name; between the two there was no name
};

// renameat2(RENAME_EXCHANGE) of the entries a and b of dir_fd.
bool exchange_entries(int dir_fd, const std::string& a, const std::string& b);

// Switches the directory incoming in as name, both entries of dir_fd. Where
// the fallback's second rename fails, the first is undone.
Switched switch_directory(int dir_fd, const std::string& incoming, const std::string& name,
                          const std::string& parked);

}  // namespace ostrel_wifi::platform
