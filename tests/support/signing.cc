/*
 * Makes throwaway keys and the signed data built from them. A TestKey owns one OpenSSL key, from
 * which its PEM texts, its id and its signatures are derived on demand. A caller signs the result
 * of signed_message_of, pairs the signature with the key's id and encodes the pairs as a
 * ConfigInfoSignatures message. Failed OpenSSL calls surface as exceptions through require.
 */
#include "signing.h"

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>
#include <stdexcept>
#include <vector>

#include "ostrel_wifi_firmware_config.h"

namespace test_support {
namespace {

void require(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("OpenSSL: ") + what);
}

EVP_PKEY* generate(const std::string& type) {
  if (type == "ED25519") return EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
  // The bit count travels through variadic arguments, where it must have exactly the type size_t.
  if (type == "RSA") return EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", size_t{2048});
  if (type == "P-256") return EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
  throw std::invalid_argument("no such key type: " + type);
}

template <typename Write>
std::string pem_of(Write write) {
  const std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
  require(bio && write(bio.get()) == 1, "cannot write PEM");
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio.get(), &data);
  // The data belongs to the BIO and has no terminating NUL, so it is copied by length before the
  // BIO is freed.
  return std::string(data, static_cast<size_t>(size));
}

}  // namespace

TestKey::TestKey(const std::string& type) : key_(generate(type), EVP_PKEY_free) {
  // generate returns null when OpenSSL fails; checking here means that no TestKey exists without a
  // key.
  require(key_ != nullptr, "cannot generate a key");
}

std::string TestKey::public_pem() const {
  return pem_of([&](BIO* bio) { return PEM_write_bio_PUBKEY(bio, key_.get()); });
}

std::string TestKey::private_pem() const {
  return pem_of([&](BIO* bio) {
    return PEM_write_bio_PrivateKey(bio, key_.get(), nullptr, nullptr, 0, nullptr, nullptr);
  });
}

std::string TestKey::id() const {
  // Starting from null makes i2d_PUBKEY allocate the buffer, which this method must then free.
  unsigned char* der = nullptr;
  const int size = i2d_PUBKEY(key_.get(), &der);
  require(size > 0, "cannot encode the public key");
  unsigned char digest[32];
  const bool ok =
      EVP_Digest(der, static_cast<size_t>(size), digest, nullptr, EVP_sha256(), nullptr) == 1;
  // Freed before require, which may throw and would leak the buffer.
  OPENSSL_free(der);
  require(ok, "cannot hash the public key");
  // The id is the first 8 bytes of the SHA-256 of the DER public key, raw and possibly containing
  // zeros.
  return std::string(reinterpret_cast<const char*>(digest), 8);
}

std::string TestKey::id_hex() const {
  std::string text;
  char digits[3];
  // Unsigned, so that 0xab prints as "ab" and is not sign-extended to "ffffffab", which would not
  // fit in digits.
  for (const unsigned char byte : id()) {
    snprintf(digits, sizeof digits, "%02x", byte);
    text += digits;
  }
  return text;
}

std::string TestKey::sign(const std::string& message) const {
  const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(),
                                                                    EVP_MD_CTX_free);
  // Sized for Ed25519, which also takes no separate digest, hence the null type below. A 2048-bit
  // RSA signature needs 256 bytes, so such a key throws here.
  std::string signature(64, '\0');
  size_t size = signature.size();
  require(ctx && EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key_.get()) == 1 &&
              EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &size,
                             reinterpret_cast<const unsigned char*>(message.data()),
                             message.size()) == 1 &&
              size == 64,
          "cannot sign");
  return signature;
}

std::string signed_message_of(const std::string& config_info_bytes) {
  // The zero byte is appended as a character, since one inside the literal would end it. The
  // prefix is thus 26 characters and a separator, 27 bytes.
  return std::string("ostrel-wifi-config-info-v1") + '\0' + config_info_bytes;
}

std::string encode_signatures(const std::vector<Signature>& signatures) {
  com::ostrel::wireless::corvane::quend::wifi::ConfigInfoSignatures encoded;
  // Order and duplicates are kept, so tests can encode repeated or mismatched entries.
  for (const Signature& s : signatures) {
    auto* added = encoded.add_signatures();
    added->set_key_id(s.key_id);
    added->set_signature(s.signature);
  }
  return encoded.SerializeAsString();
}

}  // namespace test_support
