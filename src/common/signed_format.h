// The format of a signed config set, shared by the library, which checks
// signatures, and the tool, which makes them: the signed message, key ids,
// the signature file, and the one Ed25519 verifier both use.
#pragma once

#include <cstddef>
#include <string>

#include "ostrel_wifi_firmware_config_info.pb.h"

namespace ostrel_wifi::common {

using ConfigInfoSignatures = com::ostrel::wireless::corvane::quend::wifi::ConfigInfoSignatures;

inline constexpr size_t kMaxCompatibleSize = 128;

// What a compatible value may be, in the policy and in a set: 1 to
// kMaxCompatibleSize bytes, none of them a control byte. The tool checks
// what it is asked to pack by it.
inline bool is_valid_compatible(const std::string& text) {
  if (text.empty() || text.size() > kMaxCompatibleSize) return false;
  for (const char c : text) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) return false;
  }
  return true;
}

// Beside the config-info file, its name followed by this suffix.
inline constexpr char kSignatureFileSuffix[] = ".sig";
inline constexpr size_t kSignatureSize = 64;
inline constexpr size_t kKeyIdSize = 8;

// The message that is signed: "ostrel-wifi-config-info-v1", one NUL byte,
// then the config-info file's bytes exactly as stored (a re-encoding could
// differ, since the protobuf encoding is not canonical).
std::string signed_message(const std::string& config_info_bytes);

// The key id of a raw 32-byte Ed25519 public key: the first kKeyIdSize
// bytes of the SHA-256 of its DER SubjectPublicKeyInfo, as `openssl pkey
// -pubout -outform DER` writes it.
std::string key_id(const std::string& public_key);

// Whether signature is an Ed25519 signature of message by the raw 32-byte
// public_key, by libsodium's rules: S canonical, neither the key nor R of
// small order. Throws std::runtime_error when libsodium cannot start.
bool verify_signature(const std::string& public_key, const std::string& message,
                      const std::string& signature);

// Adds a signature to the set, replacing one by the same key id: a set holds
// at most one signature per key.
void put_signature(ConfigInfoSignatures* signatures, const std::string& key_id,
                   const std::string& signature);

}  // namespace ostrel_wifi::common
