// Listing a directory.
#pragma once

#include <string>
#include <vector>

namespace ostrel_wifi::platform {

// Replaces *names with the names of the entries of the directory at path,
// "." and ".." left out, in no particular order. On failure returns false
// with errno set by the failed operation. Throws std::bad_alloc when the
// names cannot be stored.
bool list_directory(const std::string& path, std::vector<std::string>* names);

}  // namespace ostrel_wifi::platform
