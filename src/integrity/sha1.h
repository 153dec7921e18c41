// The SHA-1 of a file, for the library's own use.
#pragma once

#include <optional>
#include <string>

namespace ostrel_wifi::integrity {

// The checksum text of the file at path: 40 lowercase hex characters, or
// nothing when it cannot be computed (a failed open or read is logged).
// Throws std::bad_alloc when memory runs out.
std::optional<std::string> file_sha1(const std::string& path);

}  // namespace ostrel_wifi::integrity
