/*
 * Builds the bytes a signature covers, names keys by a truncated hash, checks signatures and
 * stores them by key id. Signer and verifier must both pass the config-info bytes through
 * signed_message, or verification fails. Hashing and verifying each make libsodium ready first.
 */
#include "common/signed_format.h"

#include <sodium.h>

#include "common/key_files.h"
#include "common/libsodium.h"

namespace ostrel_wifi::common {

std::string signed_message(const std::string& config_info_bytes) {
  static constexpr char kContext[] = "ostrel-wifi-config-info-v1";
  std::string message(kContext, sizeof kContext);  // with its NUL byte
  message += config_info_bytes;
  return message;
}

std::string key_id(const std::string& public_key) {
  ready_libsodium();
  const std::string der = std::string(kPublicKeyDerPrefix, kPublicKeyDerPrefixSize) + public_key;
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(der.data()), der.size());
  return std::string(reinterpret_cast<const char*>(digest), kKeyIdSize);
}

bool verify_signature(const std::string& public_key, const std::string& message,
                      const std::string& signature) {
  ready_libsodium();
  // libsodium takes bare pointers and reads fixed lengths from them, so a shorter key or signature
  // would be read past its end.
  if (public_key.size() != crypto_sign_PUBLICKEYBYTES || signature.size() != crypto_sign_BYTES) {
    return false;
  }
  return crypto_sign_verify_detached(
             reinterpret_cast<const unsigned char*>(signature.data()),
             reinterpret_cast<const unsigned char*>(message.data()), message.size(),
             reinterpret_cast<const unsigned char*>(public_key.data())) == 0;
}

void put_signature(ConfigInfoSignatures* signatures, const std::string& key_id,
                   const std::string& signature) {
  // Stopping at the first match is enough while signatures are added only through here, which
  // keeps key ids unique.
  for (auto& existing : *signatures->mutable_signatures()) {
    if (existing.key_id() == key_id) {
      existing.set_signature(signature);
      return;
    }
  }
  auto* added = signatures->add_signatures();
  added->set_key_id(key_id);
  added->set_signature(signature);
}

}  // namespace ostrel_wifi::common
