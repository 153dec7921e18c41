// wifi-fw-config sign: adds signatures to a config set, or prints the
// message to sign for a signer elsewhere.

#include <memory>
#include <string>
#include <vector>

#include "commands.h"
#include "ostrel_wifi_firmware_config.h"
#include "platform/replace_file.h"
#include "signing.h"
#include "text.h"

namespace commands {
namespace {

struct Options {
  std::vector<std::string> keys;
  std::string attach, pubkey, dir;
  const CLI::Option *message_given, *attach_given, *pubkey_given;
};

// Why no signature could make the config-info file in bytes authentic, or
// an empty string: the check needs each entry's SHA-256.
std::string why_never_authentic(const std::string& bytes) {
  FirmwareConfigInfo info;
  if (!info.ParseFromString(bytes)) return "not a config-info file";
  for (const ConfigFile& file : info.config_files()) {
    if (file.sha256_checksum().empty()) {
      return "entry " + text::printable(file.file_name()) + " has no sha256_checksum";
    }
  }
  return std::string();
}

int run(const Options& options) {
  const bool message_only = options.message_given->count() > 0;
  const bool attach = options.attach_given->count() > 0;
  if (static_cast<int>(!options.keys.empty()) + message_only + attach != 1) {
    throw cli::UsageError("give one of --key KEY.pem, --message or --attach SIG");
  }
  if (attach != (options.pubkey_given->count() > 0)) {
    throw cli::UsageError("--attach SIG goes with --pubkey PUB.pem");
  }
  const std::string dir = cli::as_directory(options.dir);
  const std::string info_path = dir + kConfigInfoFileName;
  const std::string signature_path = info_path + signed_set::kSignatureFileSuffix;

  std::string why;
  const std::optional<std::string> bytes = signing::read_config_info(info_path, &why);
  if (!bytes) {
    cli::say(why);
    return cli::kNo;
  }
  if (const std::string never = why_never_authentic(*bytes); !never.empty()) {
    cli::say(info_path + ": " + never +
             "; re-pack the set with 'wifi-fw-config pack'; nothing written");
    return cli::kNo;
  }
  const std::string message = signed_set::signed_message(*bytes);
  if (message_only) {
    cli::print(message);
    return cli::kYes;
  }

  std::optional<signed_set::ConfigInfoSignatures> signatures =
      signing::read_signatures(signature_path, &why);
  std::optional<std::vector<std::string>> ids;
  if (signatures && attach) {
    if (std::optional<std::string> id = signing::attach_signature(options.attach, options.pubkey,
                                                                  message, &*signatures, &why)) {
      ids.emplace(1, *id);
    }
  } else if (signatures) {
    ids = signing::add_signatures(options.keys, message, &*signatures, &why);
  }
  if (!ids) {
    cli::say(why + "; nothing written");
    return cli::kNo;
  }
  if (const std::string error =
          platform::replace_file(signature_path, signatures->SerializeAsString());
      !error.empty()) {
    cli::say(error);
    return cli::kUsage;
  }
  const int count = signatures->signatures_size();
  cli::print("wrote " + signature_path + ": signed by " + signing::joined_ids(*ids) + " (" +
             std::to_string(count) + (count == 1 ? " signature)\n" : " signatures)\n"));
  return cli::kYes;
}

}  // namespace

Run sign(CLI::App& app) {
  cli::describe(app,
                "sign --key KEY.pem... DIR\n"
                "sign --message DIR\n"
                "sign --attach SIG --pubkey PUB.pem DIR",
                "Signs the config set in DIR: adds to DIR/ostrel_wifi_firmware_config_info.pb.sig\n"
                "an Ed25519 signature of the config-info file by each private KEY.pem\n"
                "(made with 'openssl genpkey -algorithm ed25519'), replacing an earlier\n"
                "signature by the same key.\n"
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
  app.add_option("--key", options->keys, "a private key to sign with (may repeat)")
      ->type_name("KEY.pem")
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
      ->allow_extra_args(false);
  options->message_given = app.add_flag("--message", "print the message to sign, and nothing else");
  options->attach_given =
      app.add_option("--attach", options->attach, "a raw 64-byte signature made elsewhere")
          ->type_name("SIG");
  options->pubkey_given =
      app.add_option("--pubkey", options->pubkey, "the public key that SIG verifies with")
          ->type_name("PUB.pem");
  return [options] { return run(*options); };
}

}  // namespace commands
