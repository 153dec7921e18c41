// Fixtures for the library's tests: config-info files and log capture.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "files.h"

namespace test_support {

struct Entry {
  std::string file_name;
  std::optional<std::string> sha1_checksum;  // unset when empty
};

// The encoding of a FirmwareConfigInfo with the given version and entries.
std::string encode_config_info(std::optional<uint32_t> version,
                               const std::vector<Entry>& entries = {});

// Captures the library's log lines as "<letter> <tag>: <message>" while it
// lives. One at a time.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> lines() const;
};

// "E WiFiFirmwareConfigLib: " + message, and the debug counterpart.
std::string error_line(const std::string& message);
std::string debug_line(const std::string& message);

// The authenticity check's debug line for the file at path, whose digests
// it computed: those of the file as it is now.
std::string digests_line(const std::string& path);

// The loader's line for a file that could not be read or parsed.
std::string read_error_line(const std::string& path, int error);

}  // namespace test_support
