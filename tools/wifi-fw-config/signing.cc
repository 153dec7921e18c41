#include "signing.h"

#include <openssl/crypto.h>
#include <openssl/pem.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "files.h"
#include "ostrel_wifi_firmware_config.h"
#include "platform/file.h"

namespace signing {
namespace {

// Key files and signature files are small; anything far larger is not one.
constexpr size_t kMaxSmallFileSize = 64 << 10;

std::optional<std::string> read_small_file(const std::string& path, std::string* why) {
  std::string content;
  if (!platform::ReadFileToString(path, &content, /*follow_symlinks=*/true, kMaxSmallFileSize)) {
    *why = path + ": " + files::reason(errno);
    return std::nullopt;
  }
  return content;
}

signed_set::BioPtr memory_bio(const std::string& bytes) {
  if (bytes.size() > INT_MAX) return nullptr;
  return signed_set::BioPtr(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
}

signed_set::PkeyPtr only_ed25519(signed_set::PkeyPtr key, const std::string& path, const char* what,
                                 std::string* why) {
  if (!key) {
    *why = path + ": holds no PEM " + what;
    return nullptr;
  }
  if (!signed_set::is_ed25519(key.get())) {
    *why = path + ": not an Ed25519 key";
    return nullptr;
  }
  return key;
}

}  // namespace

signed_set::PkeyPtr load_private_key(const std::string& path, std::string* why) {
  std::optional<std::string> pem = read_small_file(path, why);
  if (!pem) return nullptr;
  signed_set::PkeyPtr key;
  if (const signed_set::BioPtr bio = memory_bio(*pem)) {
    key.reset(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
  }
  OPENSSL_cleanse(pem->data(), pem->size());  // the secret leaves no copy behind
  return only_ed25519(std::move(key), path, "private key", why);
}

signed_set::PkeyPtr load_public_key(const std::string& path, std::string* why) {
  const std::optional<std::string> pem = read_small_file(path, why);
  if (!pem) return nullptr;
  return only_ed25519(signed_set::parse_public_key(*pem), path, "public key", why);
}

std::string key_id_hex(EVP_PKEY* key) {
  const std::string id = signed_set::key_id(key);
  return hex_string(id.data(), id.size());
}

std::optional<std::string> sign(EVP_PKEY* key, const std::string& message) {
  const signed_set::MdCtxPtr ctx(EVP_MD_CTX_new());
  std::string signature(signed_set::kSignatureSize, '\0');
  size_t size = signature.size();
  // Ed25519 hashes internally: no digest is named, and it signs in one shot.
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key) != 1 ||
      EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &size,
                     reinterpret_cast<const unsigned char*>(message.data()), message.size()) != 1 ||
      size != signed_set::kSignatureSize) {
    return std::nullopt;
  }
  return signature;
}

std::optional<std::vector<std::string>> add_signatures(const std::vector<std::string>& key_paths,
                                                       const std::string& message,
                                                       signed_set::ConfigInfoSignatures* signatures,
                                                       std::string* why) {
  std::vector<std::string> ids;
  for (const std::string& path : key_paths) {
    const signed_set::PkeyPtr key = load_private_key(path, why);
    if (!key) return std::nullopt;
    const std::optional<std::string> signature = sign(key.get(), message);
    if (!signature) {
      *why = path + ": OpenSSL cannot sign with this key";
      return std::nullopt;
    }
    const std::string id = signed_set::key_id(key.get());
    signed_set::put_signature(signatures, id, *signature);
    std::string id_hex = hex_string(id.data(), id.size());
    if (std::find(ids.begin(), ids.end(), id_hex) == ids.end()) ids.push_back(std::move(id_hex));
  }
  return ids;
}

std::optional<std::string> attach_signature(const std::string& signature_path,
                                            const std::string& public_key_path,
                                            const std::string& message,
                                            signed_set::ConfigInfoSignatures* signatures,
                                            std::string* why) {
  const signed_set::PkeyPtr key = load_public_key(public_key_path, why);
  if (!key) return std::nullopt;
  const std::optional<std::string> signature = read_small_file(signature_path, why);
  if (!signature) return std::nullopt;
  if (signature->size() != signed_set::kSignatureSize) {
    *why = signature_path + ": " + std::to_string(signature->size()) +
           " bytes, not a raw Ed25519 signature of 64";
    return std::nullopt;
  }
  if (!signed_set::verify_signature(key.get(), message, *signature)) {
    *why = signature_path + ": does not verify with " + public_key_path +
           " over the message of this set";
    return std::nullopt;
  }
  const std::string id = signed_set::key_id(key.get());
  signed_set::put_signature(signatures, id, *signature);
  return hex_string(id.data(), id.size());
}

std::optional<signed_set::ConfigInfoSignatures> read_signatures(const std::string& path,
                                                                std::string* why) {
  signed_set::ConfigInfoSignatures signatures;
  std::string encoded;
  if (!platform::ReadFileToString(path, &encoded, /*follow_symlinks=*/false, kMaxSmallFileSize)) {
    if (errno == ENOENT) return signatures;
    *why = path + ": " + files::reason(errno);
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
    *why = path + ": " + files::reason(errno);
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

}  // namespace signing
