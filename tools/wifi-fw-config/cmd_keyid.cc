// wifi-fw-config keyid: the id of a public key, as signature files name it.

#include <memory>
#include <string>

#include "commands.h"
#include "signing.h"

namespace wifi_fw_config {
namespace {

int run(const std::string& path) {
  std::string why;
  const std::optional<std::string> key = load_public_key(path, &why);
  if (!key) {
    say(why);
    return kNo;
  }
  print(key_id_hex(*key) + "\n");
  return kYes;
}

}  // namespace

Run keyid(CLI::App& app) {
  describe(app, "keyid PUB.pem",
                "Prints the id of the Ed25519 public key in PUB.pem (as 'openssl pkey\n"
                "-pubout' writes it): the first 8 bytes of the SHA-256 of its DER\n"
                "SubjectPublicKeyInfo, in lowercase hex.",
                "Exit status: 0 printed, 1 PUB.pem holds no Ed25519 public key, 2 bad\n"
                "arguments.");
  auto path = std::make_shared<std::string>();
  app.add_option("PUB.pem", *path, "the public key")->required();
  return [path] { return run(*path); };
}

}  // namespace wifi_fw_config
