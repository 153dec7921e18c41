// Signed config sets whose every byte the tests of opened sets know, and
// the comparison of an opened set with one of them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ostrel_wifi_firmware_config.h"

namespace opened_sets {

// A signed set as written: its version and the bytes of each of its files.
struct SetBytes {
  uint32_t version = 0;
  std::vector<std::string> names;     // as listed, some in subdirectories
  std::vector<std::string> contents;  // of each listed file
  std::string config_info;
  std::string signature;
};

// Writes a set at version into dir (ending in "/"), signed by
// test_support::trusted_key(), which it puts into keys_dir, and returns its
// bytes: the same listed names at every version, and at each version other
// contents of other sizes. The same version gives the same bytes.
SetBytes write_set(uint32_t version, const std::string& dir, const std::string& keys_dir);

// Whether opened holds exactly expected: its version, its names in order,
// and the bytes of every descriptor it hands out (a fresh open_file of
// each name too, which is closed again), of every file's pointer and of its
// range in the set's one memory file.
bool holds(const ostrel_wifi_config_set* opened, const SetBytes& expected);

}  // namespace opened_sets
