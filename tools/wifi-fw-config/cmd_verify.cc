// wifi-fw-config verify: a config set by the device's rules, by its
// integrity or by its authenticity, each from one opened set; or one file.

#include <cctype>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands.h"
#include "common/floor_format.h"
#include "files.h"
#include "json.h"
#include "layers.h"
#include "ostrel_wifi_firmware_config.h"
#include "set_report.h"

namespace wifi_fw_config {
namespace {

struct Options {
  std::string root, dir, file, checksum;
  KeyOptions key_options;
  bool json = false;
  const CLI::Option *root_given, *dir_given, *file_given;
};

// CHECKSUM as sha1sum -c and sha256sum -c take it: 40 (SHA-1) or 64
// (SHA-256) hexadecimal digits of either case, here lowercased as the
// digests are written; nothing for anything else.
std::optional<std::string> lowercase_checksum(const std::string& text) {
  if ((text.size() != 40 && text.size() != 64) ||
      text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
    return std::nullopt;
  }
  std::string lower = text;
  for (char& c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return lower;
}

// Whether the file at path, known to open, has the digest checksum names by
// its length. SHA-1 is the library's own check, which compares exactly and
// logs the checksum (shown with -v); only a file that stops being readable
// after the look above gets the library's error line too.
bool has_checksum(const std::string& path, const std::string& checksum) {
  if (checksum.size() == 40) return verify_config_file_integrity(path, checksum);
  common::FileDigester digester(common::kSignedDigests);
  const std::optional<common::FileDigests> digests = digests_of(path, &digester);
  return digests && hex_string(digests->sha256.data(), digests->sha256.size()) == checksum;
}

int verify_one_file(const Options& options) {
  const std::optional<std::string> checksum = lowercase_checksum(options.checksum);
  if (!checksum) {
    throw UsageError("CHECKSUM '" + options.checksum +
                     "' is malformed: not 40 (SHA-1) or 64 (SHA-256) hexadecimal characters");
  }
  std::string why;
  StdinCopy stdin_copy(nullptr, fclose);
  const std::optional<std::string> path = path_to_read(options.file, &stdin_copy, &why);
  if (path) why = why_unreadable(*path);
  bool intact = false;
  if (!why.empty()) {
    say(options.file + ": " + why);
  } else {
    intact = has_checksum(*path, *checksum);
  }
  print(options.file + ": " + (intact ? "intact" : "NOT intact") + "\n");
  return intact ? kYes : kNo;
}

// The answer in text: "<dir>: intact" or "NOT intact" for the integrity
// check, "<dir>: authentic, signed by key <id>" (or "keys <id>, <id>...",
// each that counted) or "NOT authentic" where trusted keys were used.
std::string answer_line(const Opened& opened) {
  const bool yes = passed(opened);
  if (!opened.report.authenticity) return opened.dir + (yes ? ": intact\n" : ": NOT intact\n");
  return opened.dir +
         (yes ? ": authentic, signed by " + signing_keys(opened.report.signature)
              : ": NOT authentic") +
         "\n";
}

// The integrity check's line for a config-info file that lists nothing
// says "no config info file" even where there is one: where the file read
// was empty, or parsed with a version and lists no file, say so.
void say_what_config_info_lacks(const Opened& opened) {
  const ostrel_wifi::CheckReport& report = opened.report;
  if (report.reason != OSTREL_WIFI_CHECK_CONFIG_INFO_INVALID) return;
  const std::string path = opened.dir + kConfigInfoFileName;
  if (report.config_info_sha256 == common::sha256_of(std::string())) {
    say(path + ": is empty");
  } else if (!report.authenticity && report.config_version != kNoConfigVersion) {
    say(path + ": lists no file");  // the authenticity check's line says so itself
  }
}

int report(const Options& options, const Opened& opened) {
  say_what_config_info_lacks(opened);
  if (options.json) {
    Json document = Json::object();
    document["format_version"] = kJsonFormatVersion;
    add_set_members(opened, &document);
    add_answer_members(opened, &document);
    print_json(document);
  } else {
    if (const std::string policy = policy_line(opened); !policy.empty()) {
      print(opened.dir + ": policy " + policy + "\n");
    }
    print(answer_line(opened));
  }
  return passed(opened) ? kYes : kNo;
}

// Without --keys: the set in --dir by its integrity (it names no keys), or
// the OTA copy, of the device or below --root, by the device's rules.
int verify_set(const Options& options) {
  const bool root = options.root_given->count() > 0, dir = options.dir_given->count() > 0;
  if (dir) return report(options, open_checked(existing_directory("--dir", options.dir), {}));
  return report(options, open_checked_ota(root ? std::optional(options.root) : std::nullopt));
}

// With --keys: whether the set is authentic. The OTA copy, below a root or
// not, is never accepted older than the default copy beside it.
int verify_authenticity(const Options& options) {
  const bool root = options.root_given->count() > 0, dir = options.dir_given->count() > 0;
  ostrel_wifi::SetRules rules = rules_of(options.key_options);
  if (dir) return report(options, open_checked(existing_directory("--dir", options.dir), rules));
  rules.floor_dir = kVendorFirmwareDir;
  rules.floor_record = common::floor_record_path(kOtaFirmwareDir);
  if (!root) return report(options, open_checked(kOtaFirmwareDir, rules));
  // The keys are this system's; the set, its floor and its record the image's.
  rules.root = options.root;
  return report(options, open_checked_in_root(options.root, kOtaFirmwareDir, rules));
}

// What the options name, one set or one file: a set (--ota, --dir, --root,
// --keys) takes no operand, so that a stray word is named as such; one
// file takes FILE and CHECKSUM, and no --json.
void check_operands(const Options& options, const std::vector<const CLI::Option*>& set_options,
                    const CLI::Option* checksum, const CLI::Option* json) {
  if (options.file_given->count() == 0) return;
  for (const CLI::Option* set : set_options) {
    if (set->count() > 0) throw UsageError("unexpected argument " + options.file);
  }
  if (checksum->count() == 0) throw UsageError("FILE requires CHECKSUM");
  if (json->count() > 0) throw UsageError("FILE excludes --json");
}

}  // namespace

Run verify(CLI::App& app) {
  describe(app,
           "verify [--root DIR] [--ota | --dir DIR] [--json]\n"
           "verify --keys KEYS [--min-version N] [--dir DIR | --root DIR] [--json]\n"
           "verify FILE CHECKSUM",
           "Checks a config set once, reading each of its files once: the OTA copy\n"
           "(the default; below --root DIR in a device image) by the device's rules,\n"
           "as 'wifi-fw-config status' does: where the device holds trusted keys,\n"
           "whether it is authentic, no older than the default copy and the floor\n"
           "record; where it holds none (its keys directory does not exist), whether\n"
           "every file it lists matches the SHA-1 recorded for it, in list order,\n"
           "stopping at the first that fails. --dir DIR checks the set in DIR that\n"
           "way, by SHA-1 alone. FILE CHECKSUM checks one file against a CHECKSUM of\n"
           "40 (SHA-1) or 64 (SHA-256) hexadecimal characters of either case, as\n"
           "sha1sum -c and sha256sum -c take it; a FILE of \"-\" is standard input\n"
           "(\"./-\" names a file called \"-\"). The log lines on stderr say what\n"
           "failed. With --json, the check of a config set prints one JSON object:\n"
           "  {\"format_version\": 3, \"dir\": \"...\", \"config_version\": N or null,\n"
           "   \"config_info_sha256\": \"<64 hex>\" or null,\n"
           "   \"files\": [{\"file_name\": \"...\", \"file_name_base64\": \"...\",\n"
           "              \"verdict\": \"intact\"}, ...],\n"
           "   \"integrity\": {\"verdict\": \"intact\" or \"not_intact\"},\n"
           "   \"verdict\": \"intact\" or \"not_intact\"}\n"
           "with the file verdicts that 'wifi-fw-config status --help' lists.\n"
           "\n"
           "With --keys, checks that the set is authentic, with the Ed25519 public\n"
           "keys KEYS/*.pem and the policy file KEYS/policy, and of config version N\n"
           "or later (the OTA copy, below --root or not, also no older than the\n"
           "default copy and the floor record): the library's authenticity check,\n"
           "whose rules the manual's TRUSTED KEYS sums up (man wifi-fw-config) and\n"
           "docs/format.md gives in full; it says \"authentic, signed by key ID\"\n"
           "(\"keys ID, ID...\": each key that counted towards the policy's\n"
           "threshold). Where keys are used, the JSON object adds \"keys_dir\",\n"
           "\"policy\": {\"threshold\": K, \"compatible\": \"...\" or null,\n"
           "\"not_met\": \"threshold\", \"compatible\", \"policy_file\" or null} and\n"
           "\"signature\": {\"verdict\": \"valid\", \"key_id\": \"<the first>\",\n"
           "\"key_ids\": [\"<each>\", ...]} (or \"unsigned\", \"invalid\" with a\n"
           "\"reason\", or \"not_checked\"); its \"verdict\" is \"authentic\" or\n"
           "\"not_authentic\", and \"integrity\" is intact only when every file was\n"
           "read and matched (a set whose signature fails has none read).\n"
           "\n"
           "A JSON verdict that is a no adds \"reason\", why as a stable name (the\n"
           "library's OSTREL_WIFI_CHECK_* constant in lower case without its prefix:\n"
           "\"rollback\", \"file_mismatch\", \"size_mismatch\", \"unsigned\"...), and\n"
           "where a listed file is at fault \"file\": {\"index\": I, \"file_name\": ...,\n"
           "\"file_name_base64\": ...}.",
           "Exit status: 0 intact / authentic, 1 not, or nothing to check, 2 bad\n"
           "arguments (a malformed CHECKSUM; a KEYS, --dir DIR or --root DIR that\n"
           "does not exist or is no directory).");
  auto options = std::make_shared<Options>();
  CLI::Option* file = app.add_option("FILE", options->file, "one file to check");
  CLI::Option* checksum =
      app.add_option("CHECKSUM", options->checksum, "the SHA-1 or SHA-256 that FILE must have");
  CLI::Option* ota = app.add_flag(
      "--ota", "the OTA copy in /data/vendor/firmware/wifi/, by the device's rules (the default)");
  CLI::Option* dir =
      app.add_option("--dir", options->dir,
                     "the set in DIR: its config-info file, listed files read below DIR")
          ->type_name("DIR");
  CLI::Option* root = app.add_option("--root", options->root,
                                     "take the built-in directories below DIR, a device image"
                                     " (links stay in it)")
                          ->type_name("DIR");
  CLI::Option* json =
      app.add_flag("--json", options->json, "print one JSON object (for a config set)");
  add_key_options(app, &options->key_options,
                  "with --keys: the oldest config version accepted (default 0)");
  CLI::Option* keys = options->key_options.keys_given;
  // One file, or one set: the OTA copy (below a root or not) or that in DIR.
  dir->excludes(ota, root);
  options->key_options.min_version_given->needs(keys);
  options->file_given = file;
  options->dir_given = dir;
  options->root_given = root;
  return [options, ota, keys, checksum, json] {
    check_operands(*options, {ota, options->dir_given, options->root_given, keys}, checksum, json);
    if (options->key_options.keys_given->count() > 0) return verify_authenticity(*options);
    return options->file_given->count() > 0 ? verify_one_file(*options) : verify_set(*options);
  };
}

}  // namespace wifi_fw_config
