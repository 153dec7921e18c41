// Replacing a file so that readers see either the old or the new content,
// never a part.
#pragma once

#include <string>

namespace ostrel_wifi::platform {

// Writes bytes to a temporary file beside path, flushes it to storage and
// renames it over path. Only a regular file is replaced, or a new one
// made: before anything is written, a path that is a directory (also one
// named with a trailing "/"), a symbolic link (to anything), a device, FIFO
// or socket is refused with "cannot replace <path>: Is a directory", ": Is
// a symbolic link" or ": Not a regular file". A replaced file keeps its
// permission bits (rwx of owner, group and others); a new one gets 0666
// less the umask. The temporary file has a short name in the same
// directory, so it fits wherever path does. Returns an empty string on
// success, otherwise what failed, with the system's reason; path is then
// untouched and no temporary file is left.
std::string replace_file(const std::string& path, const std::string& bytes);

}  // namespace ostrel_wifi::platform
