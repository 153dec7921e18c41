// Why a file cannot be read, in the system's words.
#pragma once

#include <string>

namespace files {

// Why the file at path (symbolic links followed) cannot be read whole, as
// the library reads listed files: "No such file or directory", "Is a
// directory", "Not a regular file" (a FIFO, device or socket), "Permission
// denied"... or an empty string when it is a regular file that opens.
std::string why_unreadable(const std::string& path);

}  // namespace files
