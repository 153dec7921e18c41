// A config set as status and verify report it: its version and each listed
// file's verdict, from the library's own check.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ostrel_wifi_firmware_config.h"

namespace config_set {

struct CheckedFile {
  std::string file_name;
  FileVerdict verdict;
};

struct Checked {
  std::string dir;
  uint32_t config_version = kNoConfigVersion;
  std::vector<CheckedFile> files;  // as the check reported them, in list order
  bool intact = false;
};

// Loads the config-info file in dir (ending in "/") once, for its version,
// then, when it loads, runs verify_config_set_integrity on dir, which
// reports each file. When it cannot be loaded the check cannot pass: it is
// not run, so the loader's line is logged once.
Checked check(const std::string& dir);

// The JSON members "dir", "config_version" (null for none) and "files"
// (each with "file_name", "file_name_base64" and "verdict": "intact",
// "mismatch", "unreadable", "refused" or "not_checked"), without braces.
std::string json_members(const Checked& set);

// The version of the JSON documents of status and verify.
inline constexpr int kJsonFormatVersion = 1;

// "intact" or "not_intact", as a JSON string.
std::string json_verdict(bool intact);

}  // namespace config_set
