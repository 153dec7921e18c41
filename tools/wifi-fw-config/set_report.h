// A config set as status, verify and cat see it: opened once through the
// library's public face, so that its version, each listed file's verdict
// and the signature's verdict all come from one read of each file; and how
// the tool reports it, in text and as JSON.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "json.h"
#include "layers.h"
#include "ostrel_wifi_firmware_config.h"

namespace wifi_fw_config {

struct CheckedFile {
  std::string file_name;
  FileVerdict verdict;
};

// --keys KEYS and --min-version N, as the commands that check a set with
// keys take them (verify, cat, install).
struct KeyOptions {
  std::string keys, min_version;
  CLI::Option* keys_given = nullptr;
  CLI::Option* min_version_given = nullptr;
};

// Adds both options to app; min_version_help says what N bounds.
void add_key_options(CLI::App& app, KeyOptions* options, const char* min_version_help);

// The rules the options give: keys_dir KEYS (a KEYS that is no directory is
// a UsageError), empty without --keys; min_version N, 0 without
// --min-version.
ostrel_wifi::SetRules rules_of(const KeyOptions& options);

struct Opened {
  std::string dir;       // the set's directory, as checked
  std::string keys_dir;  // the trusted keys, where the authenticity check ran
  ostrel_wifi::CheckReport report;
  std::vector<CheckedFile> files;  // as the check reported them, in list order
  ostrel_wifi::ConfigSet set;      // empty when the check failed
};

// Opens the set in dir (ending in "/") by rules.
Opened open_checked(const std::string& dir, const ostrel_wifi::SetRules& rules);

// Opens the set in dir (ending in "/") below root, the value of --root, by
// rules: dir resolved in the image as the library resolves its directories
// (an empty root is a UsageError).
Opened open_checked_in_root(const std::string& root, const std::string& dir,
                            const ostrel_wifi::SetRules& rules);

// Opens the OTA set by the device's rules: of the device itself, or below
// root, the value of --root (an empty one is a UsageError).
Opened open_checked_ota(const std::optional<std::string>& root);

// The device's answer, the one the exit status follows: whether the set
// checked (is authentic, where trusted keys were used).
bool passed(const Opened& opened);

// Whether every listed file was read and matched its recorded digests
// (with keys, files are read only after the signature and the floor hold).
bool intact(const Opened& opened);

// Why the set did not check, in words.
std::string failure(const Opened& opened);

// The keys whose signatures counted: "key <id>", or "keys <id>, <id>..."
// for several (a threshold above 1).
std::string signing_keys(const SignatureVerdict& signature);

// "valid, " and signing_keys(), "unsigned", "invalid: <reason>" or "not
// checked".
std::string shown_signature(const SignatureVerdict& signature);

// The policy in force where trusted keys were used and a policy file says
// more than the defaults, or the set broke it: "threshold K, compatible STR"
// (or "any"), with "(threshold not met)" or "(compatible not met)" after it,
// or "cannot be used"; empty otherwise.
std::string policy_line(const Opened& opened);

// The version of the JSON documents of status and verify.
inline constexpr int kJsonFormatVersion = 3;

// A config version as JSON: null for none (kNoConfigVersion).
Json json_config_version(uint32_t version);

// A SHA-256 of 32 raw bytes as a JSON string of 64 lowercase hex
// characters; null for anything else (a file that could not be read).
Json json_sha256(const std::string& digest);

// Adds to *document the members "dir", "config_version" (null for none),
// "config_info_sha256" and "files" (each a json_file_name() object with
// "verdict": "intact", "mismatch", "unreadable", "refused" or
// "not_checked").
void add_set_members(const Opened& opened, Json* document);

// Adds to *document the members of the answer: "integrity" ({"verdict":
// "intact" or "not_intact"}), where keys were used "keys_dir", "policy"
// ({"threshold": K, "compatible": STR or null, "not_met": "threshold",
// "compatible", "policy_file" or null}) and "signature" ({"verdict":
// "valid", "key_id": ...}, "unsigned" or "invalid" with a "reason", or
// "not_checked"), and "verdict": "authentic" or "not_authentic" where keys
// were used, "intact" or "not_intact" where not. A refusal adds "reason",
// the stable name of the check's reason (ostrel_wifi_reason_name:
// "rollback", "file_mismatch"...), and where a listed file is at fault
// "file": {"index": I, and its json_file_name() members}.
void add_answer_members(const Opened& opened, Json* document);

}  // namespace wifi_fw_config
