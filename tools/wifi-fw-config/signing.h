// Signing config sets: key files, Ed25519 signatures by a private key, and
// the signature file beside a config-info file. The format itself (signed
// message, key id, encoding) is the one the library reads, in
// src/common/signed_format.h.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/signed_format.h"
#include "layers.h"
#include "secret.h"

namespace wifi_fw_config {

// The DER of an Ed25519 private key as PKCS#8 v1 (`openssl genpkey
// -algorithm ed25519`): these 16 bytes, then the 32-byte seed.
inline constexpr char kPrivateKeyDerPrefix[] =
    "\x30\x2e\x02\x01\x00\x30\x05\x06\x03\x2b\x65\x70\x04\x22\x04\x20";
inline constexpr size_t kPrivateKeyDerPrefixSize = sizeof kPrivateKeyDerPrefix - 1;
inline constexpr size_t kSeedSize = 32;

// An Ed25519 private key: libsodium's 64 bytes (the seed, then the public
// key), wiped when it goes, and its raw public key.
struct PrivateKey {
  Secret secret;
  std::string public_key;
};

// The Ed25519 private key of a PEM file, exactly as `openssl genpkey
// -algorithm ed25519` writes it (PKCS#8 v1). Nothing, with *why, when the
// file cannot be read or holds anything else; an encrypted key is refused
// with the openssl command that decrypts it. Every buffer the key's bytes
// passed through is wiped.
std::optional<PrivateKey> load_private_key(const std::string& path, std::string* why);

// The raw Ed25519 public key of a PEM file, exactly as `openssl pkey
// -pubout` writes it; nothing, with *why, otherwise.
std::optional<std::string> load_public_key(const std::string& path, std::string* why);

// The id of a raw public key as lowercase hex.
std::string key_id_hex(const std::string& public_key);

// The Ed25519 signature of message by key.
std::string sign(const PrivateKey& key, const std::string& message);

// Adds to *signatures a signature of message by each private key file,
// replacing any earlier one by the same key. Returns the keys' ids as
// lowercase hex; nothing, with *why, when a key cannot be used (then
// *signatures is unspecified).
std::optional<std::vector<std::string>> add_signatures(const std::vector<std::string>& key_paths,
                                                       const std::string& message,
                                                       common::ConfigInfoSignatures* signatures,
                                                       std::string* why);

// Adds to *signatures the raw 64-byte signature in the file signature_path,
// made elsewhere by the private half of the public key in public_key_path,
// once it verifies over message. Returns the key's id as lowercase hex;
// nothing, with *why, when it does not verify or cannot be read.
std::optional<std::string> attach_signature(const std::string& signature_path,
                                            const std::string& public_key_path,
                                            const std::string& message,
                                            common::ConfigInfoSignatures* signatures,
                                            std::string* why);

// Key ids as the commands print them: "<id>, <id>...".
std::string joined_ids(const std::vector<std::string>& ids);

// The public keys of the *.pem files in keys_dir (ending in "/"), in the
// directory's order; a file that holds none is passed over. Nothing, with
// *why, when the directory cannot be listed.
std::optional<std::vector<std::string>> public_keys_in(const std::string& keys_dir,
                                                       std::string* why);

// The signatures in the file at path; none when there is no such file.
// Nothing, with *why, when it cannot be read or parsed.
std::optional<common::ConfigInfoSignatures> read_signatures(const std::string& path,
                                                            std::string* why);

// The config-info file's bytes exactly as stored, when they parse. Nothing,
// with *why, otherwise.
std::optional<std::string> read_config_info(const std::string& path, std::string* why);

}  // namespace wifi_fw_config
