#include "authenticity/signed_format.h"

#include <openssl/pem.h>
#include <openssl/x509.h>

#include <climits>
#include <new>

namespace signed_set {

void throw_if_out_of_memory() {
  bool out_of_memory = false;
  for (unsigned long error; (error = ERR_get_error()) != 0;) {
    if (ERR_GET_REASON(error) == ERR_R_MALLOC_FAILURE) out_of_memory = true;
  }
  if (out_of_memory) throw std::bad_alloc();
}

std::string signed_message(const std::string& config_info_bytes) {
  static constexpr char kContext[] = "ostrel-wifi-config-info-v1";
  std::string message(kContext, sizeof kContext);  // with its NUL byte
  message += config_info_bytes;
  return message;
}

std::string key_id(EVP_PKEY* key) {
  unsigned char* der = nullptr;
  const int size = i2d_PUBKEY(key, &der);
  const OpenSslBytes owned(der);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digest_size = 0;
  // A key that OpenSSL holds always encodes, and SHA-256 is always there:
  // failing means that memory ran out, whether or not the error queue says
  // so.
  if (size <= 0 ||
      EVP_Digest(der, static_cast<size_t>(size), digest, &digest_size, EVP_sha256(), nullptr) !=
          1 ||
      digest_size < kKeyIdSize) {
    throw std::bad_alloc();
  }
  return std::string(reinterpret_cast<const char*>(digest), kKeyIdSize);
}

PkeyPtr parse_public_key(const std::string& pem) {
  if (pem.size() > INT_MAX) return nullptr;
  const BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  if (!bio) throw std::bad_alloc();
  PkeyPtr key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
  if (!key) throw_if_out_of_memory();
  return key;
}

bool is_ed25519(EVP_PKEY* key) { return EVP_PKEY_get_base_id(key) == EVP_PKEY_ED25519; }

bool verify_signature(EVP_PKEY* key, const std::string& message, const std::string& signature) {
  if (signature.size() != kSignatureSize) return false;
  const MdCtxPtr ctx(EVP_MD_CTX_new());
  // Ed25519 hashes internally: no digest is named, and it verifies in one
  // shot. Setting up for an Ed25519 key fails only when memory runs out; so
  // does verifying, unless the signature is wrong (0 without an allocation
  // failure in the error queue).
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key) != 1) {
    throw std::bad_alloc();
  }
  const int verified = EVP_DigestVerify(
      ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
      reinterpret_cast<const unsigned char*>(message.data()), message.size());
  if (verified < 0) throw std::bad_alloc();
  if (verified == 0) throw_if_out_of_memory();
  return verified == 1;
}

void put_signature(ConfigInfoSignatures* signatures, const std::string& key_id,
                   const std::string& signature) {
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

}  // namespace signed_set
