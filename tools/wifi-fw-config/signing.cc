#include "signing.h"

#include <sodium.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/key_files.h"
#include "common/libsodium.h"
#include "files.h"
#include "layers.h"
#include "ostrel_wifi_firmware_config.h"
#include "platform/directory.h"
#include "platform/file.h"

namespace wifi_fw_config {
namespace {

// Key files and signature files are small; anything far larger is not one.
constexpr size_t kMaxSmallFileSize = 64 << 10;

std::optional<std::string> read_small_file(const std::string& path, std::string* why) {
  std::string content;
  if (!platform::ReadFileToString(path, &content, /*follow_symlinks=*/true, kMaxSmallFileSize)) {
    *why = path + ": " + reason(errno);
    return std::nullopt;
  }
  return content;
}

// The seed of a private key's DER, into *seed; false, with *why, when the
// DER is not exactly an Ed25519 key's.
bool seed_of(const std::string& der, unsigned char* seed, std::string* why) {
  const size_t size = kPrivateKeyDerPrefixSize + kSeedSize;
  if (der.size() != size) {
    *why = "holds a private key of " + std::to_string(der.size()) + " DER bytes, not the " +
           std::to_string(size) + " of an Ed25519 key";
    return false;
  }
  if (der.compare(0, kPrivateKeyDerPrefixSize, kPrivateKeyDerPrefix, kPrivateKeyDerPrefixSize) !=
      0) {
    *why = "holds " + std::to_string(size) +
           " DER bytes that do not begin as an Ed25519 private key's";
    return false;
  }
  memcpy(seed, der.data() + kPrivateKeyDerPrefixSize, kSeedSize);
  return true;
}

}  // namespace

std::optional<PrivateKey> load_private_key(const std::string& path, std::string* why) {
  common::ready_libsodium();
  // Read straight into a buffer that is wiped, as the DER and the seed are:
  // the secret leaves no copy behind.
  const std::optional<Secret> pem = read_secret_file(path, kMaxSmallFileSize, why);
  if (!pem) return std::nullopt;
  if (pem->text().rfind("-----BEGIN ENCRYPTED PRIVATE KEY-----", 0) == 0) {
    *why = path + ": encrypted private keys are not supported: decrypt it with openssl pkey";
    return std::nullopt;
  }
  std::string der, reason;
  Secret seed(kSeedSize);
  const ostrel_wifi::Status block =
      common::decode_pem_block(pem->text(), "PRIVATE KEY", "private key", &der);
  if (!block.ok()) reason = block.message();
  const bool decoded = block.ok() && seed_of(der, seed.data(), &reason);
  wipe(&der);
  if (!decoded) {
    *why = path + ": " + reason;
    return std::nullopt;
  }
  PrivateKey key{Secret(crypto_sign_SECRETKEYBYTES), std::string(crypto_sign_PUBLICKEYBYTES, '\0')};
  crypto_sign_seed_keypair(reinterpret_cast<unsigned char*>(&key.public_key[0]), key.secret.data(),
                           seed.data());
  return key;
}

std::optional<std::string> load_public_key(const std::string& path, std::string* why) {
  const std::optional<std::string> pem = read_small_file(path, why);
  if (!pem) return std::nullopt;
  ostrel_wifi::StatusOr<std::string> key = common::public_key_of_pem(*pem);
  if (!key.ok()) {
    *why = path + ": " + key.status().message();
    return std::nullopt;
  }
  return std::move(*key);
}

std::string key_id_hex(const std::string& public_key) {
  const std::string id = common::key_id(public_key);
  return hex_string(id.data(), id.size());
}

std::string sign(const PrivateKey& key, const std::string& message) {
  std::string signature(crypto_sign_BYTES, '\0');
  // Ed25519 signing is deterministic and needs no randomness; it cannot
  // fail with a key that libsodium made.
  crypto_sign_detached(reinterpret_cast<unsigned char*>(&signature[0]), nullptr,
                       reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                       key.secret.data());
  return signature;
}

std::optional<std::vector<std::string>> add_signatures(const std::vector<std::string>& key_paths,
                                                       const std::string& message,
                                                       common::ConfigInfoSignatures* signatures,
                                                       std::string* why) {
  std::vector<std::string> ids;
  for (const std::string& path : key_paths) {
    const std::optional<PrivateKey> key = load_private_key(path, why);
    if (!key) return std::nullopt;
    const std::string id = common::key_id(key->public_key);
    common::put_signature(signatures, id, sign(*key, message));
    std::string id_hex = hex_string(id.data(), id.size());
    if (std::find(ids.begin(), ids.end(), id_hex) == ids.end()) ids.push_back(std::move(id_hex));
  }
  return ids;
}

std::optional<std::string> attach_signature(const std::string& signature_path,
                                            const std::string& public_key_path,
                                            const std::string& message,
                                            common::ConfigInfoSignatures* signatures,
                                            std::string* why) {
  const std::optional<std::string> key = load_public_key(public_key_path, why);
  if (!key) return std::nullopt;
  const std::optional<std::string> signature = read_small_file(signature_path, why);
  if (!signature) return std::nullopt;
  if (signature->size() != common::kSignatureSize) {
    *why = signature_path + ": " + std::to_string(signature->size()) +
           " bytes, not a raw Ed25519 signature of 64";
    return std::nullopt;
  }
  if (!common::verify_signature(*key, message, *signature)) {
    *why = signature_path + ": does not verify with " + public_key_path +
           " over the message of this set";
    return std::nullopt;
  }
  const std::string id = common::key_id(*key);
  common::put_signature(signatures, id, *signature);
  return hex_string(id.data(), id.size());
}

std::optional<std::vector<std::string>> public_keys_in(const std::string& keys_dir,
                                                       std::string* why) {
  std::vector<std::string> names;
  if (!platform::list_directory(keys_dir, &names)) {
    *why = keys_dir + ": " + strerror(errno);
    return std::nullopt;
  }
  std::vector<std::string> keys;
  for (const std::string& name : names) {
    std::string unused;
    if (name.size() <= 4 || name.compare(name.size() - 4, 4, ".pem") != 0) continue;
    if (std::optional<std::string> key = load_public_key(keys_dir + name, &unused)) {
      keys.push_back(std::move(*key));
    }
  }
  return keys;
}

std::optional<common::ConfigInfoSignatures> read_signatures(const std::string& path,
                                                            std::string* why) {
  common::ConfigInfoSignatures signatures;
  std::string encoded;
  if (!platform::ReadFileToString(path, &encoded, /*follow_symlinks=*/false, kMaxSmallFileSize)) {
    if (errno == ENOENT) return signatures;
    *why = path + ": " + reason(errno);
    return std::nullopt;
  }
  if (!signatures.ParseFromString(encoded)) {
    *why = path + ": not a signature file";
    return std::nullopt;
  }
  return signatures;
}

std::optional<std::string> read_config_info(const std::string& path, std::string* why) {
  std::string bytes;
  if (!platform::ReadFileToString(path, &bytes, /*follow_symlinks=*/false,
                                  kMaxConfigInfoFileSize)) {
    *why = path + ": " + reason(errno);
    return std::nullopt;
  }
  if (FirmwareConfigInfo info; !info.ParseFromString(bytes)) {
    *why = path + ": not a config-info file";
    return std::nullopt;
  }
  return bytes;
}

std::string joined_ids(const std::vector<std::string>& ids) {
  std::string text;
  for (const std::string& id : ids) text += (text.empty() ? "" : ", ") + id;
  return text;
}

}  // namespace wifi_fw_config
