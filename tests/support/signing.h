// Keys and signatures for the tests of signed config sets, made at test
// time with OpenSSL's EVP interface; no private key is kept on disk.
#pragma once

#include <openssl/evp.h>

#include <memory>
#include <string>
#include <vector>

namespace test_support {

class TestKey {
 public:
  // "ED25519", "RSA" (2048 bits) or "P-256".
  explicit TestKey(const std::string& type);

  // The public key as `openssl pkey -pubout` writes it.
  std::string public_pem() const;
  // The private key, PKCS#8 PEM, for the openssl command line.
  std::string private_pem() const;
  // The raw key id: the first 8 bytes of the SHA-256 of the DER
  // SubjectPublicKeyInfo.
  std::string id() const;
  // id() as lowercase hex.
  std::string id_hex() const;
  // An Ed25519 signature of message (Ed25519 keys only).
  std::string sign(const std::string& message) const;

 private:
  std::shared_ptr<EVP_PKEY> key_;
};

// "ostrel-wifi-config-info-v1", a NUL byte, then config_info_bytes.
std::string signed_message_of(const std::string& config_info_bytes);

struct Signature {
  std::string key_id;     // raw bytes
  std::string signature;  // raw bytes
};

// The encoding of a ConfigInfoSignatures holding the given signatures.
std::string encode_signatures(const std::vector<Signature>& signatures);

}  // namespace test_support
