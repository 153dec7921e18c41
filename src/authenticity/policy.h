// The device maker's policy for signed sets: the file "policy" beside the
// trusted keys, which says how many distinct keys must sign a set and which
// device class a set must be made for.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "common/signed_format.h"
#include "common/status.h"
#include "ostrel_wifi_firmware_config.h"
#include "platform/root.h"

namespace ostrel_wifi::authenticity {

inline constexpr char kPolicyFileName[] = "policy";
struct Policy {
  std::string path;  // where it was looked for
  size_t threshold = 1;
  std::optional<std::string> compatible;
};

// The policy of the directory keys (keys_dir names it in lines, ending in
// "/"), whose trusted keys hold distinct_keys distinct
// public keys; without a policy file (ENOENT, and only then) the defaults:
// threshold 1, no compatible. Fails for POLICY_INVALID when the file
// cannot be read or holds a line that is not a valid setting, its message
// saying so (naming the file, and the line), as the signature's reason
// gives it.
StatusOr<Policy> read_policy(const platform::HeldDirectory& keys, const std::string& keys_dir,
                             size_t distinct_keys);

// Passes when the set whose config-info file at info_path holds info is
// made for the device class the policy names, or it names none; otherwise
// fails for INCOMPATIBLE, in one line.
Status check_compatible(const Policy& policy, const FirmwareConfigInfo& info,
                        const std::string& info_path);

}  // namespace ostrel_wifi::authenticity
