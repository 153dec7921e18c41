// The device maker's policy for signed sets: the file "policy" beside the
// trusted keys, which says how many distinct keys must sign a set and which
// device class a set must be made for.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "ostrel_wifi_firmware_config.h"

namespace signed_set {

inline constexpr char kPolicyFileName[] = "policy";
inline constexpr size_t kMaxCompatibleSize = 128;

// What a compatible value may be, in the policy and in a set: 1 to
// kMaxCompatibleSize bytes, none of them a control byte. Shared with the
// tool, which checks what it is asked to pack.
inline bool is_valid_compatible(const std::string& text) {
  if (text.empty() || text.size() > kMaxCompatibleSize) return false;
  for (const char c : text) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) return false;
  }
  return true;
}

struct Policy {
  std::string path;  // where it was looked for
  size_t threshold = 1;
  std::optional<std::string> compatible;
};

// The policy of keys_dir, whose trusted keys hold distinct_keys distinct
// public keys; without a policy file (ENOENT, and only then) the defaults:
// threshold 1, no compatible. Nothing, with *why saying so (naming the
// file, and the line that is not a valid setting), when the file cannot be
// read or holds such a line.
std::optional<Policy> read_policy(const std::string& keys_dir, size_t distinct_keys,
                                  std::string* why);

// Whether the set whose config-info file at info_path holds info is made
// for the device class the policy names; true when it names none. Logs one
// error line when not.
bool is_compatible(const Policy& policy, const FirmwareConfigInfo& info,
                   const std::string& info_path);

}  // namespace signed_set
