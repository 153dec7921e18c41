// wifi-fw-config verify: the integrity check of a config set or one file,
// or the authenticity check of a set.

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>
#include <string>

#include "authenticity.h"
#include "commands.h"
#include "config_set.h"
#include "files.h"
#include "ostrel_wifi_firmware_config.h"

namespace commands {
namespace {

// CLI11 fills the values while it parses, and the callback that verify() returns reads them
// afterwards. The pointers tell whether an option was given at all, which a string cannot: it is
// empty both without --dir and with an empty DIR. verify() sets every pointer before it returns
// the callback.
struct Options {
  std::string root, dir, file, checksum, keys, min_version;
  bool json = false;
  const CLI::Option *root_given, *ota_given, *dir_given, *file_given, *checksum_given, *keys_given,
      *min_version_given;
};

// CHECKSUM as sha1sum -c and sha256sum -c take it: 40 (SHA-1) or 64
// (SHA-256) hexadecimal digits of either case, here lowercased as the
// digests are written; nothing for anything else.
std::optional<std::string> lowercase_checksum(const std::string& text) {
  // has_checksum() picks the algorithm by length alone, so a text of any other length has to be
  // stopped here.
  if ((text.size() != 40 && text.size() != 64) ||
      text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
    return std::nullopt;
  }
  std::string lower = text;
  for (char& c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return lower;
}

// Whether the file at path, known to open, has the digest checksum names by
// its length. SHA-1 is the library's own check, which compares exactly.
bool has_checksum(const std::string& path, const std::string& checksum) {
  if (checksum.size() == 40) {
    return cli::with_library_errors_withheld(
        [&] { return verify_config_file_integrity(path, checksum); });
  }
  signed_set::FileDigester digester;
  // A digester that cannot be set up gives the same answer as a wrong digest, and so does a file
  // that yields no digests below: a failure to compute is never reported as intact.
  if (!digester.ok()) return false;
  const std::optional<signed_set::FileDigests> digests = files::digests_of(path, &digester);
  // The optional is tested before it is dereferenced. The comparison is exact, so it relies on
  // checksum being lowercase already.
  return digests && hex_string(digests->sha256.data(), digests->sha256.size()) == checksum;
}

// Settles every question of usage before it touches the file, so bad arguments are reported even
// when FILE cannot be read. An unreadable FILE is no usage error: its reason is printed, and then
// it gets the same verdict line and exit status as a wrong checksum.
int verify_one_file(const Options& options) {
  // The callback comes here only when FILE was given, so CHECKSUM is the one operand that can be
  // missing.
  if (options.checksum_given->count() == 0) throw cli::UsageError("give FILE and CHECKSUM");
  if (options.ota_given->count() > 0 || options.dir_given->count() > 0 ||
      options.root_given->count() > 0) {
    throw cli::UsageError("FILE CHECKSUM goes without --ota, --dir or --root");
  }
  if (options.json) throw cli::UsageError("--json goes with a config set, not with FILE CHECKSUM");
  // The lowercased copy is what gets compared; the message below quotes the argument as it was
  // typed.
  const std::optional<std::string> checksum = lowercase_checksum(options.checksum);
  if (!checksum) {
    throw cli::UsageError("CHECKSUM '" + options.checksum +
                          "' is malformed: not 40 (SHA-1) or 64 (SHA-256) hexadecimal characters");
  }
  bool intact = false;
  // This test meets has_checksum()'s precondition that the file is known to open, and it supplies
  // a reason that the bare true or false could not.
  if (const std::string why = files::why_unreadable(options.file); !why.empty()) {
    cli::say(options.file + ": " + why);
  } else {
    intact = has_checksum(options.file, *checksum);
  }
  cli::print(options.file + ": " + (intact ? "intact" : "NOT intact") + "\n");
  return intact ? cli::kYes : cli::kNo;
}

// Checks a whole set against its recorded checksums. The OTA copy is the subject unless --dir is
// given, so --ota only spells out the default and is looked at just to refuse it beside --dir.
int verify_set(const Options& options) {
  const bool root = options.root_given->count() > 0, dir = options.dir_given->count() > 0;
  if (options.ota_given->count() > 0 && dir) {
    throw cli::UsageError("give one of --ota or --dir DIR");
  }
  if (root && dir) throw cli::UsageError("--root goes with --ota");
  const std::string subject = dir    ? cli::as_directory(options.dir)
                              : root ? cli::below_root(options.root, kOtaFirmwareDir)
                                     : kOtaFirmwareDir;
  if (options.json) {
    // The JSON object needs the members of the set as well as the verdict, so this branch uses
    // check() instead of the library call below, which returns only a bool.
    const config_set::Checked set = config_set::check(subject);
    // json_members() supplies what stands between format_version and verdict; the separating
    // commas are written here.
    cli::print("{\"format_version\": " + std::to_string(config_set::kJsonFormatVersion) + ", " +
               config_set::json_members(set) +
               ", \"verdict\": " + config_set::json_verdict(set.intact) + "}\n");
    return set.intact ? cli::kYes : cli::kNo;
  }
  const bool intact = verify_config_set_integrity(subject, nullptr);
  cli::print(subject + ": " + (intact ? "intact" : "NOT intact") + "\n");
  return intact ? cli::kYes : cli::kNo;
}

// With --keys: whether the set is authentic. The OTA copy, below a root or
// not, is never accepted older than the default copy beside it.
int verify_authenticity(const Options& options) {
  // --keys is tested before FILE when the mode is chosen, so a FILE given with it arrives here and
  // is refused instead of being ignored.
  if (options.file_given->count() > 0) throw cli::UsageError("--keys checks a set, not FILE");
  const bool root = options.root_given->count() > 0, dir = options.dir_given->count() > 0;
  // --root and --ota may stand together, as both lead to the OTA copy; --dir conflicts with
  // either.
  if (dir && (root || options.ota_given->count() > 0)) {
    throw cli::UsageError("give one of --dir DIR or --root DIR");
  }
  // Without --min-version the floor is 0, and no unsigned version lies below that.
  const uint32_t min_version =
      options.min_version_given->count() > 0
          ? cli::parse_config_version("--min-version", options.min_version)
          : 0;
  const std::string keys = cli::keys_directory(options.keys);
  std::string subject;
  uint32_t floor = min_version;
  if (dir) {
    subject = cli::as_directory(options.dir);
  } else {
    subject = root ? cli::below_root(options.root, kOtaFirmwareDir) : kOtaFirmwareDir;
    // The stricter of the two floors wins: with a default copy at 7, --min-version 5 gives 7 and
    // --min-version 9 gives 9. Under --root the default copy is looked up below the same root, so
    // a device image is measured against its own default copy and not the running system's. With
    // --dir, only --min-version counts.
    floor = std::max(min_version, authenticity::default_copy_floor(
                                      root ? cli::below_root(options.root, kVendorFirmwareDir)
                                           : kVendorFirmwareDir));
  }
  if (options.json) {
    // Takes the same subject, keys and floor as the plain check below, so --json changes the form
    // of the answer and not what is asked.
    const authenticity::Checked checked = authenticity::check(subject, keys, floor);
    cli::print("{\"format_version\": " + std::to_string(config_set::kJsonFormatVersion) + ", " +
               config_set::json_members(checked.set) +
               ", \"signature\": " + authenticity::json_signature(checked.signature) +
               ", \"verdict\": " + authenticity::json_verdict(checked.authentic) + "}\n");
    return checked.authentic ? cli::kYes : cli::kNo;
  }
  // Filled by the call below through its last argument; key_id is used only when the set proved
  // authentic.
  SignatureVerdict signature;
  const bool authentic = verify_config_set_authenticity(subject, keys, floor, nullptr, &signature);
  cli::print(subject + ": " +
             (authentic ? "authentic, signed by key " + signature.key_id : "NOT authentic") + "\n");
  return authentic ? cli::kYes : cli::kNo;
}

}  // namespace

// Only declares the options. The work is in the returned callback, which must run after app has
// parsed, because the counts that it tests are zero until then.
Run verify(CLI::App& app) {
  cli::describe(app,
                "verify [--root DIR] [--ota | --dir DIR] [--json]\n"
                "verify --keys KEYS [--min-version N] [--dir DIR | --root DIR] [--json]\n"
                "verify FILE CHECKSUM",
                "Checks every file that a config-info file lists against the SHA-1\n"
                "recorded for it, in list order, stopping at the first that fails; or\n"
                "one FILE against a CHECKSUM of 40 (SHA-1) or 64 (SHA-256) hexadecimal\n"
                "characters of either case, as sha1sum -c and sha256sum -c take it.\n"
                "The log lines on stderr name the file that failed. With --json, the\n"
                "check of a config set prints one JSON object:\n"
                "  {\"format_version\": 1, \"dir\": \"...\", \"config_version\": N or null,\n"
                "   \"files\": [{\"file_name\": \"...\", \"file_name_base64\": \"...\",\n"
                "              \"verdict\": \"intact\"}, ...],\n"
                "   \"verdict\": \"intact\" or \"not_intact\"}\n"
                "with the verdicts that 'wifi-fw-config status --help' lists.\n"
                "\n"
                "With --keys, checks that the set is authentic: signed by one of the\n"
                "Ed25519 public keys KEYS/*.pem, of config version N or later (the OTA\n"
                "copy, below --root or not, also no older than the default copy), and\n"
                "every listed file with the SHA-256 and SHA-1 recorded for it. Its JSON\n"
                "object adds \"signature\": {\"verdict\": \"valid\", \"key_id\": \"...\"}\n"
                "(or \"unsigned\", \"invalid\" with a \"reason\", or \"not_checked\"), and\n"
                "its \"verdict\" is \"authentic\" or \"not_authentic\".",
                "Exit status: 0 intact / authentic, 1 not, or nothing to check, 2 bad\n"
                "arguments (a malformed CHECKSUM, a KEYS that is no directory).");
  auto options = std::make_shared<Options>();
  // CLI11 fills positionals in the order they are added, so FILE must be added before CHECKSUM.
  options->file_given = app.add_option("FILE", options->file, "one file to check");
  options->checksum_given =
      app.add_option("CHECKSUM", options->checksum, "the SHA-1 or SHA-256 that FILE must have");
  // Bound to no field: only its count is ever read.
  options->ota_given =
      app.add_flag("--ota", "the OTA copy in /data/vendor/firmware/wifi/ (the default)");
  options->dir_given = app.add_option("--dir", options->dir,
                                      "the config-info file in DIR, listed files read below DIR")
                           ->type_name("DIR");
  options->root_given = app.add_option("--root", options->root,
                                       "take the built-in directories below DIR (a device image)")
                            ->type_name("DIR");
  app.add_flag("--json", options->json, "print one JSON object (for a config set)");
  options->keys_given =
      app.add_option("--keys", options->keys, "check authenticity with the public keys in KEYS")
          ->type_name("KEYS");
  // Kept as text, so that parse_config_version() decides what a valid N is and not CLI11's own
  // number conversion.
  options->min_version_given =
      app.add_option("--min-version", options->min_version,
                     "with --keys: the oldest config version accepted (default 0)")
          ->type_name("N");
  // The captured shared_ptr keeps Options alive for as long as the callback exists. CLI11 holds
  // references into it, so a local struct would be gone before parsing began.
  return [options] {
    if (options->keys_given->count() > 0) return verify_authenticity(*options);
    // verify_authenticity() alone reads --min-version. Refusing it here keeps a user from
    // believing that an integrity check enforced a version.
    if (options->min_version_given->count() > 0) {
      throw cli::UsageError("--min-version goes with --keys");
    }
    return options->file_given->count() > 0 ? verify_one_file(*options) : verify_set(*options);
  };
}

}  // namespace commands
