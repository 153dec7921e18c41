// The SHA-1 of a file, for the library's own use, and the integrity
// check's lines of a file whose SHA-1 cannot be had.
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

// The failure, for reason, of a listed file whose SHA-1 cannot be
// computed: "failed to get sha1checksum for <path>".
Status no_sha1(int reason, const std::string& path);
// The same for one that cannot be opened or read, after its line "read
// error for file: <path>", logged.
Status unreadable(int reason, const std::string& path);

}  // namespace ostrel_wifi::integrity
