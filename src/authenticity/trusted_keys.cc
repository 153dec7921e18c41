/*
 * Turns a held directory of PEM files into a list of raw public keys with their ids. The names are
 * listed, filtered and sorted first, then each file is read relative to the same descriptor, so
 * the path is not resolved again between the two steps. A directory failure ends the load with a
 * status, while a bad file costs only its own entry and a log line.
 */
#include "authenticity/trusted_keys.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "common/key_files.h"
#include "common/signed_format.h"
#include "common/small_files.h"
#include "log.h"
#include "platform/directory.h"

namespace ostrel_wifi::authenticity {
namespace {

bool is_key_file_name(const std::string& name) {
  static constexpr char kSuffix[] = ".pem";
  constexpr size_t kSuffixSize = sizeof kSuffix - 1;
  // The size test comes first: for a shorter name the subtraction would wrap and compare would
  // throw std::out_of_range.
  return name.size() >= kSuffixSize &&
         name.compare(name.size() - kSuffixSize, kSuffixSize, kSuffix) == 0;
}

StatusOr<std::vector<std::string>> key_file_names(const platform::HeldDirectory& keys) {
  std::vector<std::string> names;
  if (keys.fd() == -1) {
    return failure(OSTREL_WIFI_CHECK_SIGNATURE_INVALID, "%s", strerror(keys.error()));
  }
  if (!platform::list_directory_at(keys.fd(), &names)) {
    return failure(OSTREL_WIFI_CHECK_SIGNATURE_INVALID, "%s", strerror(errno));
  }
  names.erase(std::remove_if(names.begin(), names.end(),
                             [](const std::string& name) { return !is_key_file_name(name); }),
              names.end());
  // Keys and log lines then come in the same order whatever order the directory lists its files
  // in.
  std::sort(names.begin(), names.end());
  return names;
}

// "PRIVATE KEY" (PKCS #8, as keygen and openssl genpkey write it) and its
// kin: "ENCRYPTED PRIVATE KEY", "EC PRIVATE KEY", "OPENSSH PRIVATE KEY"...
bool is_private_key_label(const std::optional<std::string>& label) {
  static constexpr char kPrivate[] = "PRIVATE KEY";
  constexpr size_t kPrivateSize = sizeof kPrivate - 1;
  // "EC PRIVATE KEY" has 14 characters, 11 of them the suffix, and the one at 14 - 11 - 1 = 2 is a
  // space, so it matches. Testing for equal sizes first keeps that index from wrapping.
  return label && label->size() >= kPrivateSize &&
         label->compare(label->size() - kPrivateSize, kPrivateSize, kPrivate) == 0 &&
         (label->size() == kPrivateSize || (*label)[label->size() - kPrivateSize - 1] == ' ');
}

std::optional<std::string> load_key(int keys_fd, const std::string& name, const std::string& path) {
  std::string pem;
  // Not through a symbolic link: the keys are the files of this directory.
  if (!common::read_key_file(keys_fd, name.c_str(), &pem)) {
    log_error("authenticity check: key file %s read error: %s, skipped.", path.c_str(),
              strerror(errno));
    return std::nullopt;
  }
  // Said plainly: the vendor's secret has left the vendor.
  if (is_private_key_label(common::pem_label(pem))) {
    log_error("authenticity check: key file %s holds a private key, which does not belong on a "
              "device, skipped.",
              path.c_str());
    return std::nullopt;
  }
  // This call would refuse a private key too, but only as a wrong label.
  StatusOr<std::string> key = common::public_key_of_pem(pem);
  if (!key.ok()) {
    log_error("authenticity check: key file %s %s, skipped.", path.c_str(),
              key.status().message().c_str());
    return std::nullopt;
  }
  return std::move(*key);
}

}  // namespace

StatusOr<std::vector<TrustedKey>> load_trusted_keys(const platform::HeldDirectory& dir,
                                                    const std::string& keys_dir) {
  const StatusOr<std::vector<std::string>> names = key_file_names(dir);
  if (!names.ok()) return names.status();
  std::vector<TrustedKey> keys;
  for (const std::string& name : *names) {
    std::optional<std::string> key = load_key(dir.fd(), name, keys_dir + name);
    if (!key) continue;
    // Computed before the key's bytes are moved away below.
    std::string id = common::key_id(*key);
    keys.push_back(TrustedKey{std::move(id), std::move(*key)});
  }
  return keys;
}

}  // namespace ostrel_wifi::authenticity
