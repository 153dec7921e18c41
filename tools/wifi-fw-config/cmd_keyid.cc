// wifi-fw-config keyid: the id of a public key, as signature files name it,
// or of a private key's public half.

#include <memory>
#include <string>
#include <string_view>

#include "commands.h"
#include "ostrel_wifi_firmware_config.h"
#include "secret.h"
#include "signing.h"

namespace wifi_fw_config {
namespace {

// Whether the file at path holds a private key (encrypted or not), which
// is then read as one, into memory that is wiped; nothing, with *why, when
// it cannot be read.
std::optional<bool> holds_private_key(const std::string& path, std::string* why) {
  const std::optional<Secret> pem = read_secret_file(path, kMaxKeyFileSize, why);
  if (!pem) return std::nullopt;
  const std::string_view text = pem->text();
  return text.rfind("-----BEGIN PRIVATE KEY-----", 0) == 0 ||
         text.rfind("-----BEGIN ENCRYPTED PRIVATE KEY-----", 0) == 0;
}

int run(const std::string& path) {
  std::string why;
  const std::optional<bool> is_private = holds_private_key(path, &why);
  std::optional<std::string> key;
  if (is_private && *is_private) {
    if (std::optional<PrivateKey> private_key = load_private_key(path, &why)) {
      key = std::move(private_key->public_key);
    }
  } else if (is_private) {
    key = load_public_key(path, &why);
  }
  if (!key) {
    say(why);
    return kNo;
  }
  print(key_id_hex(*key) + "\n");
  return kYes;
}

}  // namespace

Run keyid(CLI::App& app) {
  describe(app, "keyid KEY.pem",
           "Prints the id of the Ed25519 public key in KEY.pem (as 'openssl pkey\n"
           "-pubout' writes it), or of the public half of the private key in\n"
           "KEY.pem (as 'openssl genpkey -algorithm ed25519' writes it): the first\n"
           "8 bytes of the SHA-256 of its DER SubjectPublicKeyInfo, in lowercase\n"
           "hex, as signature files and 'wifi-fw-config sign' name it.",
           "Exit status: 0 printed, 1 KEY.pem holds no Ed25519 key, 2 bad\n"
           "arguments.");
  auto path = std::make_shared<std::string>();
  app.add_option("KEY.pem", *path, "the public or private key")->required();
  return [path] { return run(*path); };
}

}  // namespace wifi_fw_config
