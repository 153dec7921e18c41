#include "authenticity/trusted_keys.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "common/key_files.h"
#include "common/small_files.h"
#include "common/signed_format.h"
#include "log.h"
#include "platform/directory.h"

namespace ostrel_wifi::authenticity {
namespace {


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

std::optional<std::string> load_key(const std::string& path) {
  std::string pem;
  // Not through a symbolic link: the keys are the files of this directory.
  if (!common::read_key_file(AT_FDCWD, path.c_str(), &pem)) {
    log_error("authenticity check: key file %s read error: %s, skipped.", path.c_str(),
              strerror(errno));
    return std::nullopt;
  }
  std::string why;
  std::optional<std::string> key = common::public_key_of_pem(pem, &why);
  if (!key) log_error("authenticity check: key file %s %s, skipped.", path.c_str(), why.c_str());
  return key;
}

}  // namespace

std::optional<std::vector<TrustedKey>> load_trusted_keys(const std::string& keys_dir,
                                                         std::string* why) {
  const std::optional<std::vector<std::string>> names = key_file_names(keys_dir, why);
  if (!names) return std::nullopt;
  std::vector<TrustedKey> keys;
  for (const std::string& name : *names) {
    std::optional<std::string> key = load_key(keys_dir + name);
    if (!key) continue;
    std::string id = common::key_id(*key);
    keys.push_back(TrustedKey{std::move(id), std::move(*key)});
  }
  return keys;
}

}  // namespace ostrel_wifi::authenticity
