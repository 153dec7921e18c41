// Checksum lists in the format that sha1sum and sha256sum write and check:
// one "<checksum>  <name>" a line, a name holding a backslash, newline or
// carriage return escaped and its line then marked by a leading backslash.
#pragma once

#include <cstddef>
#include <string>

namespace wifi_fw_config {

// name as such a line carries it: "\\", "\n" and "\r" for a backslash, a
// newline and a carriage return; *marked says whether any was escaped, so
// that the line must start with a backslash.
std::string escaped_name(const std::string& name, bool* marked);

// The line that lists checksum for name, newline included.
std::string checksum_line(const std::string& checksum, const std::string& name);

// One entry of a list: the checksum in lowercase, and the name unescaped.
struct ListedFile {
  std::string checksum;
  std::string name;
};

enum class ListLine {
  kSkipped,    // empty, or a comment (starting with "#")
  kListed,     // *listed holds its entry
  kMalformed,  // anything else
};

// Reads one line of a list (its newline, and a carriage return before it,
// removed) whose checksums have digits hexadecimal digits of either case:
// leading blanks, an optional backslash (the name is escaped), the digits, a
// blank, " " or "*" (the mode, ignored), then a name of at least one byte,
// with no NUL. (sha1sum also takes "<checksum> <name>" where no line before
// had the mode; no writer makes it.)
ListLine read_list_line(const std::string& line, size_t digits, ListedFile* listed);

}  // namespace wifi_fw_config
