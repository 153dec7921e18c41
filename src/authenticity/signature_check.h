// Whether a config-info file's bytes carry a signature by a trusted key.
#pragma once

#include <string>

#include "ostrel_wifi_firmware_config.h"

namespace signed_set {

// True when some signature in the signature file at signature_path has the
// key id of a trusted key of keys_dir and verifies over the signed message
// of config_info_bytes. Signatures by unknown keys are skipped. Fills
// *verdict either way; on failure logs one error line, its reason.
bool check_signature(const std::string& signature_path, const std::string& keys_dir,
                     const std::string& config_info_bytes, SignatureVerdict* verdict);

}  // namespace signed_set
