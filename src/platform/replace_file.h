// Replacing a file so that readers see either the old or the new content,
// never a part.
#pragma once

#include <string>

namespace platform {

// Writes bytes to a temporary file beside path, flushes it to storage and
// renames it over path. The file gets the mode a new file would get (0666
// less the umask). Returns an empty string on success, otherwise what
// failed, with the system's reason; path is then untouched and no
// temporary file is left.
std::string replace_file(const std::string& path, const std::string& bytes);

}  // namespace platform
