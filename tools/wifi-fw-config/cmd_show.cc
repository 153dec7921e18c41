// wifi-fw-config show: a config-info file, or a signature file, as a person
// or a script reads it.

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands.h"
#include "common/signed_format.h"
#include "files.h"
#include "json.h"
#include "layers.h"
#include "ostrel_wifi_firmware_config.h"
#include "signing.h"
#include "text.h"

namespace wifi_fw_config {
namespace {

// CLI11 holds references to these members and fills them when the command line is parsed, which is
// after show() has returned; that is why show() puts the struct on the heap.
struct Options {
  std::vector<std::string> files;
  std::string keys;
  bool json = false;
  // Owned by the app. Its count() tells a --keys that was given from one that was not, which the
  // text of keys cannot: an empty value looks like none.
  const CLI::Option* keys_given;
};

// An unset number or compatible shows as "none" (text) or null (JSON); an
// unset checksum as the empty text that protobuf gives for it.
std::string for_people(const FirmwareConfigInfo& info) {
  // Labels are padded so that values line up: at column 16 in the top lines, at column 21 in the
  // lines of a file entry. A new label has to keep to that width.
  std::string out = "config version  ";
  out += info.has_config_version() ? std::to_string(info.config_version()) : "none";
  out += "\ncompatible      ";
  // Text from the file goes through printable(), since a newline or control byte in it would
  // otherwise break the one-value-per-line layout.
  out += info.has_compatible() ? printable(info.compatible()) : "none";
  out += "\nconfig files    " + std::to_string(info.config_files_size()) + "\n";
  for (const ConfigFile& file : info.config_files()) {
    out += "  " + printable(file.file_name()) + "\n";
    out += "    sha1_checksum    " + printable(file.sha1_checksum()) + "\n";
    out += "    sha256_checksum  " + printable(file.sha256_checksum()) + "\n";
    out +=
        "    size             " + (file.has_size() ? std::to_string(file.size()) : "none") + "\n";
  }
  return out;
}

// Unset numbers become null, so a script can tell them from a stored 0: an empty file recorded
// with its size gives 0, an entry without a size gives null.
Json as_json(const FirmwareConfigInfo& info) {
  Json json = Json::object();
  json["config_version"] = info.has_config_version() ? Json(info.config_version()) : Json(nullptr);
  json["compatible"] = info.has_compatible() ? Json(as_utf8(info.compatible())) : Json(nullptr);
  // A reference to the array inside json, so the loop fills it in place. No key is added to json
  // after this, so nothing can move the array while it is in use.
  Json& files = json["config_files"] = Json::array();
  for (const ConfigFile& file : info.config_files()) {
    Json entry = json_file_name(file.file_name());
    entry["sha1_checksum"] = as_utf8(file.sha1_checksum());
    entry["sha256_checksum"] = as_utf8(file.sha256_checksum());
    entry["size"] = file.has_size() ? Json(file.size()) : Json(nullptr);
    files.push_back(std::move(entry));
  }
  return json;
}

// One entry of a signature file: its key id in hex, and what the keys of
// --keys say of it.
struct ShownSignature {
  // Hex of the raw id bytes; matching against keys is done on the raw bytes, in verdict_of.
  std::string key_id;
  // Points to a string literal that verdict_of returns, so nothing has to own or free it.
  const char* verdict;  // "valid", "invalid", "no_key" or "not_checked"
};

using ConfigInfoSignature = com::ostrel::wireless::corvane::quend::wifi::ConfigInfoSignature;

// What keys (none without --keys) say of signature over message: valid
// when one with its key id verifies it, invalid when those with its id do
// not, no_key when none has its id.
const char* verdict_of(const ConfigInfoSignature& signature,
                       const std::optional<std::vector<std::string>>& keys,
                       const std::string& message) {
  // No list at all differs from an empty list: with --keys and a directory that yields no key, the
  // loop finds nothing and the verdict is "no_key".
  if (!keys) return "not_checked";
  bool known = false;
  for (const std::string& key : *keys) {
    // The id only selects candidates. A key that has it but fails does not end the search: if two
    // keys share the id and the second verifies, the verdict is "valid".
    if (common::key_id(key) != signature.key_id()) continue;
    if (common::verify_signature(key, message, signature.signature())) return "valid";
    known = true;
  }
  return known ? "invalid" : "no_key";
}

// Without --keys, keys_dir is empty, but then each verdict is "not_checked", the one case whose
// text does not use it.
std::string signatures_for_people(const std::vector<ShownSignature>& shown,
                                  const std::string& keys_dir) {
  std::string out = "signatures      " + std::to_string(shown.size()) + "\n";
  for (const ShownSignature& signature : shown) {
    // Copied to a std::string so that == below compares the text, not the pointers.
    const std::string verdict = signature.verdict;
    out += "  " + signature.key_id + "  " +
           (verdict == "valid"     ? "verifies with a key in " + printable(keys_dir)
            : verdict == "invalid" ? "does not verify with the key in " + printable(keys_dir)
            : verdict == "no_key"  ? "no key in " + printable(keys_dir)
                                   : std::string("not checked")) +
           "\n";
  }
  return out;
}

Json signatures_as_json(const std::vector<ShownSignature>& shown) {
  Json json = Json::object();
  Json& signatures = json["signatures"] = Json::array();
  for (const ShownSignature& signature : shown) {
    // Scripts get the verdict word unchanged; only signatures_for_people rephrases it.
    signatures.push_back({{"key_id", signature.key_id}, {"verdict", signature.verdict}});
  }
  return json;
}

// The signatures of bytes that are a signature file's: at least one. A
// config-info file never parses so, since its field 1 is a number and a
// signature file's a message.
std::optional<common::ConfigInfoSignatures> as_signature_file(const std::string& bytes) {
  // The count decides, not the parse alone: protobuf sets aside a field of another wire type as
  // unknown instead of failing, and empty bytes parse as a message without signatures.
  common::ConfigInfoSignatures signatures;
  if (!signatures.ParseFromString(bytes) || signatures.signatures_size() == 0) return std::nullopt;
  return signatures;
}

// Returns kYes once the signatures are shown, even if one is "invalid": the exit status tells
// whether they could be shown, and the verdicts are in the output.
int show_signatures(const Options& options, const common::ConfigInfoSignatures& signatures) {
  const std::string& file = options.files[0];
  std::string keys_dir, message, why;
  std::optional<std::vector<std::string>> keys;
  if (options.keys_given->count() > 0) {
    const std::string suffix = common::kSignatureFileSuffix;
    // With the suffix ".sig", "set.pb.sig" is compared from position 6 and leaves "set.pb" to
    // read. The <= also refuses a bare ".sig", which leaves no name, and "-", since standard input
    // has no file beside it.
    if (file.size() <= suffix.size() ||
        file.compare(file.size() - suffix.size(), suffix.size(), suffix) != 0) {
      throw UsageError("--keys checks a signature file named after the config-info file it "
                       "signs, FILE.sig, not " +
                       file);
    }
    keys_dir = keys_directory(options.keys);
    const std::optional<std::string> bytes =
        read_config_info(file.substr(0, file.size() - suffix.size()), &why);
    // Keys are read only once the config-info file was, so why keeps the first failure, and the
    // one test of keys below covers both.
    if (bytes) keys = public_keys_in(keys_dir, &why);
    if (!keys) {
      say(why);
      return kNo;
    }
    // Built from the bytes as read, by the function pack signs with; serializing a parsed message
    // again could give other bytes. Without --keys message stays empty, and verdict_of returns
    // before using it.
    message = common::signed_message(*bytes);
  }
  std::vector<ShownSignature> shown;
  for (const auto& signature : signatures.signatures()) {
    const std::string& id = signature.key_id();
    shown.push_back({hex_string(id.data(), id.size()), verdict_of(signature, keys, message)});
  }
  if (options.json) {
    print_json(signatures_as_json(shown));
  } else {
    print(signatures_for_people(shown, keys_dir));
  }
  return kYes;
}

int run(const Options& options) {
  if (options.files.size() != 1) throw UsageError("give one FILE");
  // Read once and then tried as both kinds of file, since standard input could not be read a
  // second time.
  const std::optional<std::string> bytes = read_config_info_bytes(options.files[0]);
  if (!bytes) return kNo;
  // Tried before the config-info parse, which might accept a signature file too, with its fields
  // set aside as unknown, and show it as an empty set.
  if (const std::optional<common::ConfigInfoSignatures> signatures = as_signature_file(*bytes)) {
    return show_signatures(options, *signatures);
  }
  if (options.keys_given->count() > 0) {
    throw UsageError("--keys checks a signature file; " + options.files[0] +
                     " is a config-info file");
  }
  FirmwareConfigInfo info;
  if (!info.ParseFromString(*bytes)) {
    say(options.files[0] + ": not a config-info file");
    return kNo;
  }
  if (options.json) {
    print_json(as_json(info));
  } else {
    print(for_people(info));
  }
  return kYes;
}

}  // namespace

Run show(CLI::App& app) {
  describe(app,
           "show FILE [--json]\n"
           "show [--keys KEYS] SIG [--json]",
           "Prints a config-info file: the config version (or \"none\"), the\n"
           "compatible device class (or \"none\") and each listed file, in stored\n"
           "order, with every field its entry records: sha1_checksum,\n"
           "sha256_checksum and size (or \"none\"). Bytes that are not printable are\n"
           "shown as \\xHH. With --json, one JSON object:\n"
           "  {\"config_version\": N or null, \"compatible\": \"...\" or null,\n"
           "   \"config_files\": [{\"file_name\": \"...\", \"file_name_base64\": \"...\",\n"
           "                     \"sha1_checksum\": \"...\", \"sha256_checksum\": \"...\",\n"
           "                     \"size\": N or null}, ...]}\n"
           "file_name is the name as text, or null when it is not valid UTF-8;\n"
           "file_name_base64, always there, is its exact bytes. An unset checksum\n"
           "is the empty text.\n"
           "\n"
           "A signature file (SIG, such as ostrel_wifi_firmware_config_info.pb.sig)\n"
           "is shown as its signatures, each by its key id. With --keys KEYS, each\n"
           "says whether a public key in KEYS/*.pem verifies it over the\n"
           "config-info file that SIG is named after (SIG without its .sig):\n"
           "  signatures      2\n"
           "    8431743e6ce4758d  verifies with a key in KEYS/\n"
           "    0d5b7a2c91e3f460  no key in KEYS/\n"
           "(\"does not verify with the key in KEYS/\", or without --keys \"not\n"
           "checked\"). With --json: {\"signatures\": [{\"key_id\": \"...\", \"verdict\":\n"
           "\"valid\", \"invalid\", \"no_key\" or \"not_checked\"}, ...]}.\n"
           "A FILE of \"-\" is standard input (\"./-\" names a file called \"-\").",
           "Exit status: 0 shown, 1 the file (or, with --keys, the config-info file\n"
           "or KEYS) cannot be read or parsed, 2 bad arguments.");
  // Shared with the returned callback, which keeps the options alive until the command runs.
  auto options = std::make_shared<Options>();
  app.add_option("FILE", options->files, "the config-info file, or a signature file");
  options->keys_given =
      app.add_option("--keys", options->keys,
                     "for a signature file: whether a public key in KEYS\nverifies each signature")
          ->type_name("KEYS");
  app.add_flag("--json", options->json, "print one JSON object");
  return [options] { return run(*options); };
}

}  // namespace wifi_fw_config
