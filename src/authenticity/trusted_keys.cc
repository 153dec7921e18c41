#include "authenticity/trusted_keys.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "authenticity/set_files.h"
#include "authenticity/signed_format.h"
#include "log.h"
#include "platform/directory.h"

namespace signed_set {
namespace {

using wifi_config::log_error;

bool is_key_file_name(const std::string& name) {
  static constexpr char kSuffix[] = ".pem";
  constexpr size_t kSuffixSize = sizeof kSuffix - 1;
  return name.size() >= kSuffixSize &&
         name.compare(name.size() - kSuffixSize, kSuffixSize, kSuffix) == 0;
}

std::optional<std::vector<std::string>> key_file_names(const std::string& keys_dir,
                                                       std::string* why) {
  std::vector<std::string> names;
  if (!platform::list_directory(keys_dir, &names)) {
    *why = strerror(errno);
    return std::nullopt;
  }
  names.erase(std::remove_if(names.begin(), names.end(),
                             [](const std::string& name) { return !is_key_file_name(name); }),
              names.end());
  std::sort(names.begin(), names.end());
  return names;
}

PkeyPtr load_key(const std::string& path) {
  std::string pem;
  // Not through a symbolic link: the keys are the files of this directory.
  if (!read_key_file(AT_FDCWD, path.c_str(), &pem)) {
    log_error("authenticity check: key file %s read error: %s, skipped.", path.c_str(),
              strerror(errno));
    return nullptr;
  }
  PkeyPtr key = parse_public_key(pem);
  if (!key) {
    log_error("authenticity check: key file %s holds no PEM public key, skipped.", path.c_str());
    return nullptr;
  }
  if (!is_ed25519(key.get())) {
    log_error("authenticity check: key file %s holds a key that is not Ed25519, skipped.",
              path.c_str());
    return nullptr;
  }
  return key;
}

// For a key that OpenSSL holds as Ed25519 the 32 bytes are always there:
// failing means that memory ran out.
std::string raw_public_key(EVP_PKEY* key) {
  std::string bytes(32, '\0');
  size_t size = bytes.size();
  if (EVP_PKEY_get_raw_public_key(key, reinterpret_cast<unsigned char*>(bytes.data()), &size) !=
          1 ||
      size != bytes.size()) {
    throw std::bad_alloc();
  }
  return bytes;
}

}  // namespace

std::optional<std::vector<TrustedKey>> load_trusted_keys(const std::string& keys_dir,
                                                         std::string* why) {
  const std::optional<std::vector<std::string>> names = key_file_names(keys_dir, why);
  if (!names) return std::nullopt;
  std::vector<TrustedKey> keys;
  for (const std::string& name : *names) {
    PkeyPtr key = load_key(keys_dir + name);
    if (!key) continue;
    std::string id = key_id(key.get());
    std::string public_key = raw_public_key(key.get());
    keys.push_back(TrustedKey{std::move(id), std::move(key), std::move(public_key)});
  }
  return keys;
}

}  // namespace signed_set
