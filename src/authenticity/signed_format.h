// The format of a signed config set, shared by the library, which checks
// signatures, and the tool, which makes them: the signed message, key ids,
// and the signature file.
#pragma once

#include <openssl/evp.h>

#include <cstddef>
#include <optional>
#include <string>

#include "authenticity/openssl_holders.h"
#include "ostrel_wifi_firmware_config_info.pb.h"

namespace signed_set {

using ConfigInfoSignatures = com::ostrel::wireless::corvane::quend::wifi::ConfigInfoSignatures;

// Beside the config-info file, its name followed by this suffix.
inline constexpr char kSignatureFileSuffix[] = ".sig";
inline constexpr size_t kSignatureSize = 64;
inline constexpr size_t kKeyIdSize = 8;

// The message that is signed: "ostrel-wifi-config-info-v1", one NUL byte,
// then the config-info file's bytes exactly as stored (a re-encoding could
// differ, since the protobuf encoding is not canonical).
std::string signed_message(const std::string& config_info_bytes);

// The key id of a public or private key: the first kKeyIdSize bytes of the
// SHA-256 of the DER SubjectPublicKeyInfo of its public half. Throws
// std::bad_alloc when OpenSSL cannot give it: for a key it holds, that
// happens only when memory runs out.
std::string key_id(EVP_PKEY* key);

// The one public key of a PEM text as `openssl pkey -pubout` writes it, or
// null when the text holds none.
PkeyPtr parse_public_key(const std::string& pem);

bool is_ed25519(EVP_PKEY* key);

// Whether signature is an Ed25519 signature of message by key.
bool verify_signature(EVP_PKEY* key, const std::string& message, const std::string& signature);

// Adds a signature to the set, replacing one by the same key id: a set holds
// at most one signature per key.
void put_signature(ConfigInfoSignatures* signatures, const std::string& key_id,
                   const std::string& signature);

}  // namespace signed_set
