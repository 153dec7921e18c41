// Whether a config-info file's bytes carry a signature by a trusted key.
#pragma once

#include <string>

#include "ostrel_wifi_firmware_config.h"

namespace signed_set {

// True when some signature in the signature file beside the config-info
// file in the directory dir_fd (signature_path names it in lines) has the
// key id of a trusted key of keys_dir and verifies over the signed message
// of config_info_bytes. Signatures by unknown keys are skipped. Fills
// *verdict either way, and *encoded, unless null, with the signature
// file's bytes as read; on failure logs one error line, its reason.
bool check_signature(int dir_fd, const std::string& signature_path, const std::string& keys_dir,
                     const std::string& config_info_bytes, SignatureVerdict* verdict,
                     std::string* encoded);

}  // namespace signed_set
