/*
 * Runs the library's check of a config set and words the outcome as text for people and as JSON
 * members. Each of the three open functions fills an Opened with the set, the report and one
 * verdict per file, and the functions after them read it. Whether a set came back decides if the
 * check passed; the report tells why not and under which rules. The report's file index points
 * into the recorded verdicts, so these must stay in the order in which the check delivered them.
 */
#include "set_report.h"

#include <algorithm>
#include <new>

#include "cli.h"
#include "layers.h"
#include "signing.h"
#include "text.h"

namespace wifi_fw_config {
namespace {

// Records the set's file verdicts in *files as the check finds them.
FileVerdictSink record_verdicts_in(std::vector<CheckedFile>* files) {
  // Captures the bare pointer, so the vector must stay where it is until the check has returned.
  return [files](const ConfigFile& entry, const std::string&, FileVerdict verdict) {
    files->push_back({entry.file_name(), verdict});
  };
}

const char* verdict_name(FileVerdict verdict) {
  switch (verdict) {
    case FileVerdict::kIntact: return "intact";
    case FileVerdict::kMismatch: return "mismatch";
    case FileVerdict::kUnreadable: return "unreadable";
    case FileVerdict::kRefused: return "refused";
    case FileVerdict::kNotChecked: return "not_checked";
  }
  return "unreadable";  // no other value exists; never a better verdict
}

Json json_file(const CheckedFile& file) {
  Json json = json_file_name(file.file_name);
  json["verdict"] = verdict_name(file.verdict);
  return json;
}

// The members depend on the verdict: key ids when valid, a reason when unsigned or invalid,
// neither when not checked. A status outside the enumeration also ends as "not_checked", so it
// never reads as valid.
Json json_signature(const SignatureVerdict& signature) {
  Json json = Json::object();
  switch (signature.status) {
    case SignatureStatus::kValid:
      json["verdict"] = "valid";
      json["key_id"] = signature.key_id;
      json["key_ids"] = signature.key_ids;
      return json;
    case SignatureStatus::kUnsigned:
      json["verdict"] = "unsigned";
      json["reason"] = as_utf8(signature.reason);
      return json;
    case SignatureStatus::kInvalid:
      json["verdict"] = "invalid";
      json["reason"] = as_utf8(signature.reason);
      return json;
    case SignatureStatus::kNotChecked: break;
  }
  json["verdict"] = "not_checked";
  return json;
}

// The policy rule that the set broke: "threshold", "compatible",
// "policy_file" (it cannot be used), or null.
Json json_rule_not_met(const ostrel_wifi::CheckReport& report) {
  // Null covers every other reason, failures included, so a null here does not mean that the set
  // passed.
  switch (report.reason) {
    case OSTREL_WIFI_CHECK_THRESHOLD_NOT_MET: return "threshold";
    case OSTREL_WIFI_CHECK_INCOMPATIBLE: return "compatible";
    case OSTREL_WIFI_CHECK_POLICY_INVALID: return "policy_file";
  }
  return nullptr;
}

Json json_policy(const ostrel_wifi::CheckReport& report) {
  Json json = Json::object();
  json["threshold"] = report.policy_threshold;
  // Null when the policy names no device class.
  json["compatible"] =
      report.policy_compatible ? Json(as_utf8(*report.policy_compatible)) : Json(nullptr);
  json["not_met"] = json_rule_not_met(report);
  return json;
}

// The pair of words depends on whether authenticity was checked. A set whose files all match but
// whose signature is bad is "not_authentic" here, while its integrity verdict is still "intact".
const char* verdict_of(const Opened& opened) {
  if (opened.report.authenticity) return passed(opened) ? "authentic" : "not_authentic";
  return passed(opened) ? "intact" : "not_intact";
}

}  // namespace

// The parser writes into *options later, so it must stay in place until parsing is done. The
// stored option pointers are what rules_of asks whether a flag was given.
void add_key_options(CLI::App& app, KeyOptions* options, const char* min_version_help) {
  options->keys_given =
      app.add_option("--keys", options->keys, "check authenticity with the public keys in KEYS")
          ->type_name("KEYS");
  options->min_version_given =
      app.add_option("--min-version", options->min_version, min_version_help)->type_name("N");
}

// Call it after parsing. A flag not given leaves the default of SetRules in place.
ostrel_wifi::SetRules rules_of(const KeyOptions& options) {
  ostrel_wifi::SetRules rules;
  // Asks the count, not the string, so that an empty KEYS does not quietly become a check without
  // keys.
  if (options.keys_given->count() > 0) rules.keys_dir = keys_directory(options.keys);
  if (options.min_version_given->count() > 0) {
    rules.min_version = parse_config_version("--min-version", options.min_version);
  }
  return rules;
}

Opened open_checked(const std::string& dir, const ostrel_wifi::SetRules& rules) {
  Opened opened;
  opened.dir = dir;
  opened.set =
      ostrel_wifi::open_config_set(dir, rules, record_verdicts_in(&opened.files), &opened.report);
  show_library_error(opened.report.message);
  // Stays empty when authenticity was not checked, whatever the rules named.
  if (opened.report.authenticity) opened.keys_dir = rules.keys_dir;
  return opened;
}

// The library gets root and dir apart; the joined path is kept for the reports. keys_dir is
// recorded as the rules give it, without root in front.
Opened open_checked_in_root(const std::string& root, const std::string& dir,
                            const ostrel_wifi::SetRules& rules) {
  Opened opened;
  opened.dir = below_root(root, dir.c_str());
  opened.set = ostrel_wifi::open_config_set_in_root(
      root, dir, rules, record_verdicts_in(&opened.files), &opened.report);
  show_library_error(opened.report.message);
  if (opened.report.authenticity) opened.keys_dir = rules.keys_dir;
  return opened;
}

// Takes no rules from the caller, and the directories it reports are the fixed ones, put below
// root when there is one.
Opened open_checked_ota(const std::optional<std::string>& root) {
  Opened opened;
  opened.dir = root ? below_root(*root, kOtaFirmwareDir) : kOtaFirmwareDir;
  // No root is passed to the library as an empty string.
  opened.set = ostrel_wifi::open_ota_config_set(root.value_or(""),
                                                record_verdicts_in(&opened.files), &opened.report);
  show_library_error(opened.report.message);
  if (opened.report.authenticity) {
    opened.keys_dir = root ? below_root(*root, kTrustedKeysDir) : kTrustedKeysDir;
  }
  return opened;
}

// The presence of the set is the whole answer; the report's reason is not asked.
bool passed(const Opened& opened) { return static_cast<bool>(opened.set); }

bool intact(const Opened& opened) {
  // Without keys the check is the integrity check itself.
  if (!opened.report.authenticity) return passed(opened);
  // all_of is true for an empty list, so without the first test a set that failed before its first
  // file would count as intact. A file that was not checked counts against the set: one intact and
  // one not checked gives false.
  return !opened.files.empty() &&
         std::all_of(opened.files.begin(), opened.files.end(),
                     [](const CheckedFile& file) { return file.verdict == FileVerdict::kIntact; });
}

// Gives a clause to follow the set's name, such as "it is not signed". Call it only for a set that
// did not pass: OSTREL_WIFI_CHECK_OK has no words of its own and ends in the general line at the
// bottom.
std::string failure(const Opened& opened) {
  const ostrel_wifi::CheckReport& report = opened.report;
  // The index can lie past the recorded files when the reason is not about one of them. With two
  // files recorded, index 1 names the second and index 2 gives the general words.
  const std::string file = report.file_index < opened.files.size()
                               ? printable(opened.files[report.file_index].file_name)
                               : "a listed file";
  switch (report.reason) {
    case OSTREL_WIFI_CHECK_OK: break;
    case OSTREL_WIFI_CHECK_BAD_ARGUMENT: return "a directory is malformed";
    case OSTREL_WIFI_CHECK_CONFIG_INFO_UNREADABLE: return "its config-info file cannot be read";
    case OSTREL_WIFI_CHECK_CONFIG_INFO_INVALID: return "its config-info file is not valid";
    case OSTREL_WIFI_CHECK_UNSIGNED: return "it is not signed";
    case OSTREL_WIFI_CHECK_SIGNATURE_INVALID:
      // One reason code covers two cases, told apart by the status: a signature found invalid,
      // which has a reason to quote, and the failure to learn whether there are keys at all.
      if (report.signature.status == SignatureStatus::kInvalid) {
        return "its signature is invalid: " + printable(report.signature.reason);
      }
      return "whether there are trusted keys cannot be found out";
    case OSTREL_WIFI_CHECK_ROLLBACK:
      return "its config version " + std::to_string(report.config_version) +
             " is older than accepted";
    case OSTREL_WIFI_CHECK_FILE_REFUSED: return file + " is refused";
    case OSTREL_WIFI_CHECK_FILE_UNREADABLE: return file + " cannot be read";
    case OSTREL_WIFI_CHECK_FILE_MISMATCH: return file + " does not match its recorded checksum";
    case OSTREL_WIFI_CHECK_TOO_LARGE: return "it is too large";
    case OSTREL_WIFI_CHECK_NO_MEMORY: return "memory ran out";
    case OSTREL_WIFI_CHECK_FLOOR_UNREADABLE:
      // The oldest accepted version can come from the floor record or from the default copy; the
      // record's state tells which of them could not be read.
      if (report.floor_record_state == OSTREL_WIFI_FLOOR_FAILED) {
        return "the floor record, which sets the oldest version accepted, cannot be read";
      }
      return "the default copy, which sets the oldest version accepted, cannot be read";
    case OSTREL_WIFI_CHECK_INCOMPATIBLE:
      return "it is not made for the device class that the policy names";
    case OSTREL_WIFI_CHECK_SIZE_MISMATCH: return file + " does not have the size recorded for it";
    case OSTREL_WIFI_CHECK_POLICY_INVALID:
      return "the policy file of the trusted keys cannot be used";
    case OSTREL_WIFI_CHECK_THRESHOLD_NOT_MET:
      return "signatures by fewer trusted keys verify than the policy requires";
    case OSTREL_WIFI_CHECK_NO_DESCRIPTOR: return "the process or the system has no descriptor left";
  }
  // A reason code without words here is still reported, by its number.
  return "the check failed (reason " + std::to_string(report.reason) + ")";
}

std::string signing_keys(const SignatureVerdict& signature) {
  return (signature.key_ids.size() == 1 ? "key " : "keys ") + joined_ids(signature.key_ids);
}

std::string shown_signature(const SignatureVerdict& signature) {
  switch (signature.status) {
    case SignatureStatus::kValid: return "valid, " + signing_keys(signature);
    case SignatureStatus::kUnsigned: return "unsigned";
    case SignatureStatus::kInvalid: return "invalid: " + signature.reason;
    case SignatureStatus::kNotChecked: break;
  }
  return "not checked";
}

// Empty when there is nothing to tell: no authenticity check, or a policy of threshold 1 for any
// class that did not cause the failure. Threshold 2 with no class and too few signatures gives
// "threshold 2, compatible any (threshold not met)".
std::string policy_line(const Opened& opened) {
  const ostrel_wifi::CheckReport& report = opened.report;
  const bool broken = report.reason == OSTREL_WIFI_CHECK_THRESHOLD_NOT_MET ||
                      report.reason == OSTREL_WIFI_CHECK_INCOMPATIBLE ||
                      report.reason == OSTREL_WIFI_CHECK_POLICY_INVALID;
  if (!opened.report.authenticity ||
      (report.policy_threshold == 1 && !report.policy_compatible && !broken)) {
    return std::string();
  }
  // Returns before the threshold and class are printed, as an unusable policy file gives none to
  // show.
  if (report.reason == OSTREL_WIFI_CHECK_POLICY_INVALID) return "cannot be used";
  std::string line =
      "threshold " + std::to_string(report.policy_threshold) + ", compatible " +
      (report.policy_compatible ? printable(*report.policy_compatible) : std::string("any"));
  if (report.reason == OSTREL_WIFI_CHECK_THRESHOLD_NOT_MET) line += " (threshold not met)";
  if (report.reason == OSTREL_WIFI_CHECK_INCOMPATIBLE) line += " (compatible not met)";
  return line;
}

// The marker for "no version" is itself a uint32_t, so it becomes null lest a reader take it for a
// version.
Json json_config_version(uint32_t version) {
  return version == kNoConfigVersion ? Json(nullptr) : Json(version);
}

// Takes the 32 raw bytes, not hex. Another length, an empty string included, means there is no
// digest and gives null.
Json json_sha256(const std::string& digest) {
  if (digest.size() != 32) return nullptr;
  const std::string hex = hex_string(digest.data(), digest.size());
  // Thrown rather than returned as null, which would say that there is no digest.
  if (hex.size() != 64) throw std::bad_alloc();  // hex_string's failure
  return hex;
}

// Json keeps members in the order they are set, so moving a line here changes the printed
// document.
void add_set_members(const Opened& opened, Json* document) {
  const ostrel_wifi::CheckReport& report = opened.report;
  Json& out = *document;
  out["dir"] = as_utf8(opened.dir);
  out["config_version"] = json_config_version(report.config_version);
  out["config_info_sha256"] = json_sha256(report.config_info_sha256);
  // Set even when no file was checked, as an empty array. The reference stays good only while
  // nothing is added to out, because an ordered_json object keeps its members in a vector that can
  // move as it grows.
  Json& files = out["files"] = Json::array();
  for (const CheckedFile& file : opened.files) files.push_back(json_file(file));
}

// Integrity and verdict are set for each set; keys_dir, policy and signature only after an
// authenticity check; reason and file only on failure.
void add_answer_members(const Opened& opened, Json* document) {
  Json& out = *document;
  out["integrity"] = Json::object();
  out["integrity"]["verdict"] = intact(opened) ? "intact" : "not_intact";
  if (opened.report.authenticity) {
    out["keys_dir"] = as_utf8(opened.keys_dir);
    out["policy"] = json_policy(opened.report);
    out["signature"] = json_signature(opened.report.signature);
  }
  out["verdict"] = verdict_of(opened);
  if (passed(opened)) return;
  const ostrel_wifi::CheckReport& report = opened.report;
  const char* reason = ostrel_wifi_reason_name(report.reason);
  // A code without a name becomes null; a string must not be built from a null pointer.
  out["reason"] = reason != nullptr ? Json(reason) : Json(nullptr);
  if (report.file_index < opened.files.size()) {
    Json file = Json::object();
    file["index"] = report.file_index;
    // Adds the name's members after "index", so the index is printed first.
    file.update(json_file_name(opened.files[report.file_index].file_name));
    out["file"] = std::move(file);
  }
}

}  // namespace wifi_fw_config
