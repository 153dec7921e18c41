#include "authenticity/signature_check.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "authenticity/set_files.h"
#include "authenticity/signed_format.h"
#include "authenticity/trusted_keys.h"
#include "integrity/hex.h"
#include "log.h"
#include "platform/strings.h"

namespace signed_set {
namespace {

// Records why the signature is not accepted and logs it as the one line.
bool refuse(SignatureVerdict* verdict, SignatureStatus status, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
bool refuse(SignatureVerdict* verdict, SignatureStatus status, const char* format, ...) {
  va_list args;
  va_start(args, format);
  verdict->status = status;
  verdict->reason = platform::StringPrintV(format, args);
  va_end(args);
  wifi_config::log_error("authenticity check: %s.", verdict->reason.c_str());
  return false;
}

const TrustedKey* find_key(const std::vector<TrustedKey>& keys, const std::string& id) {
  for (const TrustedKey& key : keys) {
    if (key.id == id) return &key;
  }
  return nullptr;
}

}  // namespace

bool check_signature(int dir_fd, const std::string& signature_path, const std::string& keys_dir,
                     const std::string& config_info_bytes, SignatureVerdict* verdict,
                     std::string* encoded_out) {
  const char* path = signature_path.c_str();
  std::string read;
  std::string& encoded = encoded_out != nullptr ? *encoded_out : read;
  const std::string name = std::string(kConfigInfoFileName) + kSignatureFileSuffix;
  if (!read_signature_file(dir_fd, name.c_str(), &encoded)) {
    const int error = errno;
    return refuse(verdict, error == ENOENT ? SignatureStatus::kUnsigned : SignatureStatus::kInvalid,
                  "signature file %s read error: %s", path, strerror(error));
  }
  ConfigInfoSignatures signatures;
  if (!signatures.ParseFromString(encoded)) {
    return refuse(verdict, SignatureStatus::kInvalid, "signature file %s is not a valid encoding",
                  path);
  }

  std::string why;
  const std::optional<std::vector<TrustedKey>> keys = load_trusted_keys(keys_dir, &why);
  if (!keys) {
    return refuse(verdict, SignatureStatus::kInvalid, "keys directory %s cannot be read: %s",
                  keys_dir.c_str(), why.c_str());
  }
  if (keys->empty()) {
    return refuse(verdict, SignatureStatus::kInvalid, "no trusted key in %s", keys_dir.c_str());
  }

  const std::string message = signed_message(config_info_bytes);
  // The first signature by a trusted key that fails says why, should none
  // verify.
  std::optional<std::string> first_failure;
  for (const auto& signature : signatures.signatures()) {
    const TrustedKey* key = find_key(*keys, signature.key_id());
    if (key == nullptr) continue;
    std::string id = wifi_config::encode_hex(key->id);
    if (signature.signature().size() != kSignatureSize) {
      if (!first_failure) {
        first_failure =
            platform::StringPrintf("signature by key %s in %s is %zu bytes, not %zu", id.c_str(),
                                   path, signature.signature().size(), kSignatureSize);
      }
    } else if (verify_signature(key->key.get(), message, signature.signature())) {
      // A move, which cannot throw: kValid never stands without its key id.
      verdict->key_id = std::move(id);
      verdict->status = SignatureStatus::kValid;
      return true;
    } else if (!first_failure) {
      first_failure =
          platform::StringPrintf("signature by key %s in %s does not verify", id.c_str(), path);
    }
  }
  if (first_failure)
    return refuse(verdict, SignatureStatus::kInvalid, "%s", first_failure->c_str());
  return refuse(verdict, SignatureStatus::kInvalid, "no signature in %s is by a trusted key", path);
}

}  // namespace signed_set
