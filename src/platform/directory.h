// Listing a directory.
#pragma once

#include <dirent.h>

#include <memory>
#include <string>
#include <vector>

namespace ostrel_wifi::platform {

// Closes a directory stream, errno kept.
struct CloseDir {
  void operator()(DIR* dir) const;
};
using DirectoryStream = std::unique_ptr<DIR, CloseDir>;

// A stream over the directory descriptor fd, which it owns from then on:
// on failure, empty with errno set, fd closed.
DirectoryStream stream_of(int fd);

// Appends to *names the names of the entries that dir has still to list,
// "." and ".." left out. On failure returns false with errno set by
// readdir. Throws std::bad_alloc when the names cannot be stored.
bool read_names(DIR* dir, std::vector<std::string>* names);

// Replaces *names with the names of the entries of the directory at path,
// "." and ".." left out, in no particular order. On failure returns false
// with errno set by the failed operation. Throws std::bad_alloc when the
// names cannot be stored.
bool list_directory(const std::string& path, std::vector<std::string>* names);

// list_directory() of the directory dir_fd is open on (an O_PATH
// descriptor will do): it is opened again for reading, as ".".
bool list_directory_at(int dir_fd, std::vector<std::string>* names);

}  // namespace ostrel_wifi::platform
