// Whether a config-info file's bytes carry a signature by a trusted key.
#pragma once

#include <string>

#include "authenticity/policy.h"
#include "ostrel_wifi_firmware_config.h"

namespace signed_set {

// True when signatures in the signature file at signature_path by at least
// the policy's threshold of distinct trusted keys of keys_dir verify over
// the signed message of config_info_bytes. Signatures by unknown keys are
// skipped; the file may hold one signature per key id. The policy is read
// once the keys are (its threshold is bounded by their number) and, when
// it reads, stored in *policy. Fills *verdict either way; on failure logs
// one error line, its reason.
bool check_signature(const std::string& signature_path, const std::string& keys_dir,
                     const std::string& config_info_bytes, SignatureVerdict* verdict,
                     Policy* policy);

}  // namespace signed_set
