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

// list_directory() of the directory dir_fd is open on (an O_PATH
// descriptor will do): it is opened again for reading, as ".".
bool list_directory_at(int dir_fd, std::vector<std::string>* names);

}  // namespace ostrel_wifi::platform
