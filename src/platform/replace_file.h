// Replacing a file so that readers see either the old or the new content,
// never a part.
#pragma once

#include <sys/types.h>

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

// How the temporary files of replace_file_durably(name) start: name and
// ".tmp-", followed by eight hex digits. One that a process killed while
// it replaced name left behind is found by it, and removed by whoever
// next holds name's writers off.
std::string temporary_prefix(const std::string& name);

// Puts bytes in place of the file name in the directory dir_fd, durably:
// a temporary file in the same directory (named after name, see
// temporary_prefix), written, flushed (fsync), given mode, renamed over
// name, then the directory flushed. After a crash at
// any moment name holds its old bytes or the new ones, never a part, and
// once it returns true the new ones survive a power cut. Returns false
// with errno set when a step fails: before the rename, name is untouched
// and the temporary file removed; when only the directory's flush fails,
// name holds the new bytes, which may not survive a power cut.
bool replace_file_durably(int dir_fd, const char* name, const std::string& bytes, mode_t mode);

}  // namespace ostrel_wifi::platform
