// Replacing a file so that readers see either the old or the new content,
// never a part.
#pragma once

#include <string>

namespace atomic_write {

// Writes bytes to a temporary file beside path, flushes it to storage and
// renames it over path. Returns an empty string on success, otherwise what
// failed; path is then untouched and no temporary file is left.
std::string replace_file(const std::string& path, const std::string& bytes);

}  // namespace atomic_write
