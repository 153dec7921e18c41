// Signing config sets: key files, Ed25519 signatures by a private key, and
// the signature file beside a config-info file. The format itself (signed
// message, key id, encoding) is the library's, in authenticity/.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "authenticity/openssl_holders.h"
#include "authenticity/signed_format.h"

namespace signing {

// The Ed25519 private key of a PEM file (as `openssl genpkey -algorithm
// ed25519` writes it). Null, with *why, when the file cannot be read,
// holds no private key or one of another type.
signed_set::PkeyPtr load_private_key(const std::string& path, std::string* why);

// The Ed25519 public key of a PEM file (as `openssl pkey -pubout` writes it).
signed_set::PkeyPtr load_public_key(const std::string& path, std::string* why);

// A key's id as lowercase hex.
std::string key_id_hex(EVP_PKEY* key);

// The Ed25519 signature of message by a private key; nothing when OpenSSL
// fails.
std::optional<std::string> sign(EVP_PKEY* key, const std::string& message);

// Adds to *signatures a signature of message by each private key file,
// replacing any earlier one by the same key. Returns the keys' ids as
// lowercase hex; nothing, with *why, when a key cannot be used (then
// *signatures is unspecified).
std::optional<std::vector<std::string>> add_signatures(const std::vector<std::string>& key_paths,
                                                       const std::string& message,
                                                       signed_set::ConfigInfoSignatures* signatures,
                                                       std::string* why);

// Adds to *signatures the raw 64-byte signature in the file signature_path,
// made elsewhere by the private half of the public key in public_key_path,
// once it verifies over message. Returns the key's id as lowercase hex;
// nothing, with *why, when it does not verify or cannot be read.
std::optional<std::string> attach_signature(const std::string& signature_path,
                                            const std::string& public_key_path,
                                            const std::string& message,
                                            signed_set::ConfigInfoSignatures* signatures,
                                            std::string* why);

// Key ids as the commands print them: "<id>, <id>...".
std::string joined_ids(const std::vector<std::string>& ids);

// The signatures in the file at path; none when there is no such file.
// Nothing, with *why, when it cannot be read or parsed.
std::optional<signed_set::ConfigInfoSignatures> read_signatures(const std::string& path,
                                                                std::string* why);

// The config-info file's bytes exactly as stored, when they parse. Nothing,
// with *why, otherwise.
std::optional<std::string> read_config_info(const std::string& path, std::string* why);

}  // namespace signing
