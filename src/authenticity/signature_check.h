// Whether a config-info file's bytes carry a signature by a trusted key.
#pragma once

#include <string>
#include <vector>

#include "authenticity/policy.h"
#include "common/status.h"
#include "ostrel_wifi_firmware_config.h"
#include "platform/root.h"

namespace ostrel_wifi::authenticity {

// Passes when signatures in the signature file beside the
// config-info file in the directory dir_fd (signature_path names it in
// lines) by at least the policy's threshold of distinct trusted keys of
// the directory keys (keys_dir names it in lines) verify over the signed message of config_info_bytes; otherwise
// fails for UNSIGNED, SIGNATURE_INVALID, POLICY_INVALID or, for a
// threshold above 1, THRESHOLD_NOT_MET). Signatures by unknown keys are
// skipped; the file may hold one signature per key id. The policy is read
// once the keys are (its threshold is bounded by their number) and, when
// it reads, stored in *policy; the distinct trusted keys' ids in *key_ids.
// Fills *verdict either way, and *encoded,
// unless null, with the signature file's bytes as read; a failure's line
// says its reason.
Status check_signature(int dir_fd, const std::string& signature_path,
                       const platform::HeldDirectory& keys, const std::string& keys_dir,
                       const std::string& config_info_bytes, SignatureVerdict* verdict,
                       std::string* encoded, Policy* policy, std::vector<std::string>* key_ids);

}  // namespace ostrel_wifi::authenticity
