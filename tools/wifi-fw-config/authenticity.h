// A config set's authenticity as status and verify report it: the
// verdicts of the library's own check, in text and as JSON.
#pragma once

#include <cstdint>
#include <string>

#include "config_set.h"
#include "ostrel_wifi_firmware_config.h"

namespace authenticity {

struct Checked {
  config_set::Checked set;  // its version and each file's verdict
  SignatureVerdict signature;
  bool authentic = false;
};

// Loads the config-info file in dir once, for its version, then, when it
// loads, runs verify_config_set_authenticity with keys_dir and floor.
Checked check(const std::string& dir, const std::string& keys_dir, uint32_t floor);

// The floor of an OTA copy: the version of the default copy in vendor_dir,
// 0 when it has none.
uint32_t default_copy_floor(const std::string& vendor_dir);

// "valid, key <id>", "unsigned", "invalid: <reason>" or "not checked".
std::string shown(const SignatureVerdict& signature);

// {"verdict": "valid", "key_id": "..."}, {"verdict": "unsigned" or
// "invalid", "reason": "..."}, or {"verdict": "not_checked"}.
std::string json_signature(const SignatureVerdict& signature);

// "authentic" or "not_authentic", as a JSON string.
std::string json_verdict(bool authentic);

}  // namespace authenticity
