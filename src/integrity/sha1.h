// The SHA-1 of a file, for the library's own use.
#pragma once

#include <string>

#include "common/status.h"

namespace ostrel_wifi::integrity {

// The checksum text of the file at path: 40 lowercase hex characters. When
// it cannot be computed, fails with the integrity check's line "failed to
// get sha1checksum for <path>", after logging its legacy line "read error
// for file: <path>" where the file could not be opened or read. Throws
// std::bad_alloc when memory runs out.
StatusOr<std::string> file_sha1(const std::string& path);

}  // namespace ostrel_wifi::integrity
