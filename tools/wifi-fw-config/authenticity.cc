/*
 * Runs the library's authenticity check on one config set and words the outcome. check collects
 * file verdicts through a callback and the signature verdict through an out parameter, and shown
 * and json_signature then render that signature verdict as text or JSON. default_copy_floor
 * supplies a version that can serve as check's floor.
 */
#include "authenticity.h"

#include <optional>

#include "text.h"

namespace authenticity {

Checked check(const std::string& dir, const std::string& keys_dir, uint32_t floor) {
  Checked checked;
  checked.set.dir = dir;
  const std::optional<FirmwareConfigInfo> info =
      get_firmware_config_info(dir + kConfigInfoFileName);
  // Returning here leaves authentic false and the file list empty, so a set that cannot be loaded
  // never counts as authentic.
  if (!info) return checked;
  if (info->has_config_version()) checked.set.config_version = info->config_version();
  checked.authentic = verify_config_set_authenticity(
      dir, keys_dir, floor,
      [&checked](const ConfigFile& entry, const std::string&, FileVerdict verdict) {
        checked.set.files.push_back({entry.file_name(), verdict});
      },
      &checked.signature);
  // intact takes the overall result, not a tally of the verdicts collected above.
  checked.set.intact = checked.authentic;
  return checked;
}

uint32_t default_copy_floor(const std::string& vendor_dir) {
  const uint32_t version = get_ostrel_vendor_wifi_config_version(vendor_dir.c_str());
  // kNoConfigVersion is a marker above the versions parse_config_version accepts, so used as a
  // floor it would outrank them; 0 sets no lower bound.
  return version == kNoConfigVersion ? 0 : version;
}

std::string shown(const SignatureVerdict& signature) {
  switch (signature.status) {
    case SignatureStatus::kValid:
      return "valid, key " + signature.key_id;
    case SignatureStatus::kUnsigned:
      return "unsigned";
    case SignatureStatus::kInvalid:
      return "invalid: " + signature.reason;
    case SignatureStatus::kNotChecked:
      break;
  }
  return "not checked";
}

std::string json_signature(const SignatureVerdict& signature) {
  switch (signature.status) {
    case SignatureStatus::kValid:
      return "{\"verdict\": \"valid\", \"key_id\": \"" + signature.key_id + "\"}";
    case SignatureStatus::kUnsigned:
      return "{\"verdict\": \"unsigned\", \"reason\": " + text::json_string(signature.reason) + "}";
    case SignatureStatus::kInvalid:
      return "{\"verdict\": \"invalid\", \"reason\": " + text::json_string(signature.reason) + "}";
    case SignatureStatus::kNotChecked:
      break;
  }
  return "{\"verdict\": \"not_checked\"}";
}

std::string json_verdict(bool authentic) {
  return authentic ? "\"authentic\"" : "\"not_authentic\"";
}

}  // namespace authenticity
