/*
 * Gathers the state of the config set in one directory and renders it as pieces of JSON. check()
 * fills a Checked from the loaded config-info and from the verdicts the integrity check hands to
 * its callback; json_members() and json_verdict() only format what they are given. They add no
 * enclosing braces, so the caller assembles the document.
 */
#include "config_set.h"

#include <optional>

#include "text.h"

namespace config_set {
namespace {

const char* verdict_name(FileVerdict verdict) {
  switch (verdict) {
    case FileVerdict::kIntact:
      return "intact";
    case FileVerdict::kMismatch:
      return "mismatch";
    case FileVerdict::kUnreadable:
      return "unreadable";
    case FileVerdict::kRefused:
      return "refused";
    case FileVerdict::kNotChecked:
      return "not_checked";
  }
  return "unreadable";  // no other value exists; never a better verdict
}

}  // namespace

Checked check(const std::string& dir) {
  Checked set;
  set.dir = dir;
  const std::optional<FirmwareConfigInfo> info =
      get_firmware_config_info(dir + kConfigInfoFileName);
  // The defaults stand here: no version, no files, and intact false, so a set that cannot be
  // loaded never counts as intact.
  if (!info) return set;
  if (info->has_config_version()) set.config_version = info->config_version();
  set.intact = verify_config_set_integrity(
      dir, [&set](const ConfigFile& entry, const std::string&, FileVerdict verdict) {
        set.files.push_back({entry.file_name(), verdict});
      });
  return set;
}

std::string json_members(const Checked& set) {
  std::string out = "\"dir\": " + text::json_string(set.dir) + ", \"config_version\": ";
  // A stored version equal to kNoConfigVersion also prints as null, just like a missing one.
  out += set.config_version == kNoConfigVersion ? "null" : std::to_string(set.config_version);
  out += ", \"files\": [";
  for (size_t i = 0; i < set.files.size(); ++i) {
    const CheckedFile& file = set.files[i];
    if (i > 0) out += ", ";
    // The base64 member encodes the name's own bytes, apart from whatever form json_file_name
    // gives them.
    out += "{\"file_name\": " + text::json_file_name(file.file_name) + ", \"file_name_base64\": \"" +
           text::base64(file.file_name) + "\", \"verdict\": \"" + verdict_name(file.verdict) +
           "\"}";
  }
  return out + "]";
}

std::string json_verdict(bool intact) { return intact ? "\"intact\"" : "\"not_intact\""; }

}  // namespace config_set
