// wifi-fw-config sign: adds signatures to a config set, or prints the
// message to sign for a signer elsewhere.

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands.h"
#include "layers.h"
#include "ostrel_wifi_firmware_config.h"
#include "platform/replace_file.h"
#include "signing.h"
#include "text.h"

namespace wifi_fw_config {
namespace {

struct Options {
  std::vector<std::string> keys;
  std::string attach, pubkey, dir, trusted_keys;
  const CLI::Option *message_given, *attach_given, *trusted_keys_given;
};

// Why no signature could make the config-info file in bytes authentic, or
// an empty string: the check needs each entry's SHA-256.
std::string why_never_authentic(const std::string& bytes) {
  FirmwareConfigInfo info;
  if (!info.ParseFromString(bytes)) return "not a config-info file";
  for (const ConfigFile& file : info.config_files()) {
    if (file.sha256_checksum().empty()) {
      return "entry " + printable(file.file_name()) + " has no sha256_checksum";
    }
  }
  return std::string();
}

// What became of the signatures by other keys than those that just signed.
struct OtherSignatures {
  int kept = 0;     // kept, verified with --keys or, without it, unchecked
  int dropped = 0;  // dropped: unverified with --keys, or a second by one key
};

// Keeps of *signatures those by the keys that just signed (their ids in
// hex) and, once per key, those by another key: without keys (no --keys),
// every one, unchecked, so that a signer never takes away another's
// signature of a set that did not change; with keys, only those that
// verify over message with one of them, since a signature of bytes since
// replaced never verifies and would only make a set look signed by more
// keys than it is.
OtherSignatures keep_others(const std::vector<std::string>& signed_ids,
                            const std::optional<std::vector<std::string>>& keys,
                            const std::string& message, common::ConfigInfoSignatures* signatures) {
  common::ConfigInfoSignatures kept;
  std::vector<std::string> kept_ids;
  OtherSignatures others;
  for (const auto& signature : signatures->signatures()) {
    const std::string& id = signature.key_id();
    const bool repeated = std::find(kept_ids.begin(), kept_ids.end(), id) != kept_ids.end();
    const bool own = std::find(signed_ids.begin(), signed_ids.end(),
                               hex_string(id.data(), id.size())) != signed_ids.end();
    const auto verifies = [&](const std::string& key) {
      return common::key_id(key) == id &&
             common::verify_signature(key, message, signature.signature());
    };
    const bool keep =
        !repeated && (own || !keys || std::any_of(keys->begin(), keys->end(), verifies));
    if (keep) {
      *kept.add_signatures() = signature;
      kept_ids.push_back(id);
    }
    if (!own) ++(keep ? others.kept : others.dropped);
  }
  signatures->Swap(&kept);
  return others;
}

// The message to sign over the config-info file at info_path, or nothing
// after the line that says why it cannot be read or signed.
std::optional<std::string> message_of(const std::string& info_path) {
  std::string why;
  const std::optional<std::string> bytes = read_config_info(info_path, &why);
  if (!bytes) {
    say(why);
    return std::nullopt;
  }
  if (const std::string never = why_never_authentic(*bytes); !never.empty()) {
    say(info_path + ": " + never + "; re-pack the set with 'wifi-fw-config pack'; nothing written");
    return std::nullopt;
  }
  return common::signed_message(*bytes);
}

// Adds to *signatures those of message that options give: the one made
// elsewhere (--attach), or one by each --key. The ids of their keys in
// hex, or nothing, with *why.
std::optional<std::vector<std::string>> add_given_signatures(
    const Options& options, const std::string& message, common::ConfigInfoSignatures* signatures,
    std::string* why) {
  if (options.attach_given->count() == 0) {
    return add_signatures(options.keys, message, signatures, why);
  }
  const std::optional<std::string> id =
      attach_signature(options.attach, options.pubkey, message, signatures, why);
  if (!id) return std::nullopt;
  return std::vector<std::string>{*id};
}

// Says what the signature file at path now holds: count signatures, those
// by the keys ids among them, and what became of those by other keys:
// kept unchecked without --keys (trusted_keys empty), else those that no
// key in trusted_keys verifies dropped.
void print_written(const std::string& path, const std::vector<std::string>& ids, int count,
                   const OtherSignatures& others, const std::string& trusted_keys) {
  const auto signatures = [](int n) {
    return std::to_string(n) + (n == 1 ? " signature" : " signatures");
  };
  print("wrote " + path + ": signed by " + joined_ids(ids) + " (" + signatures(count) + ")\n");
  if (trusted_keys.empty()) {
    if (others.kept > 0) {
      print("kept " + signatures(others.kept) +
            " by other keys, not checked: --keys KEYS drops those that no key there verifies\n");
    }
    if (others.dropped > 0) {
      print("dropped " + signatures(others.dropped) + " repeating another's key id\n");
    }
    return;
  }
  if (others.dropped > 0) {
    print("dropped " + signatures(others.dropped) + " by other keys, which no key in " +
          trusted_keys + " verifies\n");
  }
}

int run(const Options& options) {
  const bool message_only = options.message_given->count() > 0;
  // Two of them are refused as the options are parsed (sign()); none, here.
  if (options.keys.empty() && !message_only && options.attach_given->count() == 0) {
    throw UsageError("give one of --key KEY.pem, --message or --attach SIG");
  }
  const std::string trusted_keys = options.trusted_keys_given->count() > 0
                                       ? keys_directory(options.trusted_keys)
                                       : std::string();
  const std::string info_path = as_directory(options.dir) + kConfigInfoFileName;
  const std::string signature_path = info_path + common::kSignatureFileSuffix;

  const std::optional<std::string> message = message_of(info_path);
  if (!message) return kNo;
  if (message_only) {
    print(*message);
    return kYes;
  }

  std::string why;
  std::optional<std::vector<std::string>> keys;
  if (!trusted_keys.empty()) {
    keys = public_keys_in(trusted_keys, &why);
    if (!keys) {
      say(why + "; nothing written");
      return kNo;
    }
  }
  std::optional<common::ConfigInfoSignatures> signatures = read_signatures(signature_path, &why);
  std::optional<std::vector<std::string>> ids;
  if (signatures) ids = add_given_signatures(options, *message, &*signatures, &why);
  if (!ids) {
    say(why + "; nothing written");
    return kNo;
  }
  const OtherSignatures others = keep_others(*ids, keys, *message, &*signatures);
  if (const std::string error =
          platform::replace_file(signature_path, signatures->SerializeAsString());
      !error.empty()) {
    say(error);
    return kUsage;
  }
  print_written(signature_path, *ids, signatures->signatures_size(), others, trusted_keys);
  return kYes;
}

}  // namespace

Run sign(CLI::App& app) {
  describe(app,
           "sign --key KEY.pem... [--keys KEYS] DIR\n"
           "sign --message DIR\n"
           "sign --attach SIG --pubkey PUB.pem [--keys KEYS] DIR",
           "Signs the config set in DIR: adds to DIR/ostrel_wifi_firmware_config_info.pb.sig\n"
           "an Ed25519 signature of the config-info file by each private KEY.pem\n"
           "(made with 'openssl genpkey -algorithm ed25519'), replacing an earlier\n"
           "signature by the same key. Signatures by other keys are kept, unchecked,\n"
           "and a line says how many; with --keys KEYS, only those that verify over\n"
           "this set with a public key in KEYS/*.pem are kept, the others (of bytes\n"
           "since re-packed, say) dropped, and a line says how many. So a second\n"
           "signer adds a signature to a set signed by the first:\n"
           "  wifi-fw-config sign --key k2.pem --keys KEYS DIR\n"
           "\n"
           "For a key kept in a hardware signer: --message prints the message to\n"
           "sign, and --attach adds the raw 64-byte signature SIG made of it, once\n"
           "it verifies with the public key PUB.pem. Give OpenSSL the message and\n"
           "the signature as files, not pipes:\n"
           "  wifi-fw-config sign --message DIR > m.bin\n"
           "  openssl pkeyutl -sign -rawin -inkey KEY.pem -in m.bin -out s.bin\n"
           "  wifi-fw-config sign --attach s.bin --pubkey PUB.pem DIR\n"
           "The signature file is replaced atomically. A set whose entries lack a\n"
           "SHA-256 (packed by an older pack) is refused, to be packed again.",
           "Exit status: 0 written or printed, 1 the set, a key or SIG cannot be read or\n"
           "SIG does not verify, 2 bad arguments or the signature file cannot be\n"
           "written.");
  auto options = std::make_shared<Options>();
  app.add_option("DIR", options->dir, "the directory of the config set")->required();
  CLI::Option* key =
      app.add_option("--key", options->keys, "a private key to sign with (may repeat)")
          ->type_name("KEY.pem")
          ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
          ->allow_extra_args(false);
  CLI::Option* trusted_keys =
      app.add_option("--keys", options->trusted_keys,
                     "keep only the other keys' signatures that verify\nwith a public key in KEYS")
          ->type_name("KEYS");
  CLI::Option* message = app.add_flag("--message", "print the message to sign, and nothing else");
  CLI::Option* attach =
      app.add_option("--attach", options->attach, "a raw 64-byte signature made elsewhere")
          ->type_name("SIG");
  CLI::Option* pubkey =
      app.add_option("--pubkey", options->pubkey, "the public key that SIG verifies with")
          ->type_name("PUB.pem");
  // One way to sign; --keys only where signatures are written.
  key->excludes(message, attach);
  message->excludes(attach, trusted_keys);
  attach->needs(pubkey);
  pubkey->needs(attach);
  options->trusted_keys_given = trusted_keys;
  options->message_given = message;
  options->attach_given = attach;
  return [options] { return run(*options); };
}

}  // namespace wifi_fw_config
