// What an opened config set holds: the checked bytes of each of its files,
// in sealed memory files that the set owns.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ostrel_wifi_firmware_config.h"
#include "platform/durable_directory.h"
#include "platform/unique_fd.h"

namespace ostrel_wifi::config_set {

// What a set was opened with, so that an install checks its copy by the
// same rules: the check that ran, with the keys, the policy in force and
// the floor it passed, and where its files were read.
struct OpenedWith {
  std::string dir;                // as lines name it
  platform::FileId dir_id;        // the directory its files were read below
  bool authenticity = false;
  std::string keys_dir;           // the authenticity check's keys
  std::string keys_root;          // the image keys_dir is below, or empty
  uint32_t floor = 0;             // the oldest version the rules accepted
  size_t policy_threshold = 1;
  std::optional<std::string> policy_compatible;
  std::string config_info_sha256;
};

}  // namespace ostrel_wifi::config_set

struct ostrel_wifi_config_set {
  uint32_t version = kNoConfigVersion;
  std::vector<std::string> names;  // as listed, up to the first NUL byte
  std::vector<std::unique_ptr<ostrel_wifi::platform::UniqueFd>> files;  // one per name
  std::unique_ptr<ostrel_wifi::platform::UniqueFd> config_info;
  std::unique_ptr<ostrel_wifi::platform::UniqueFd> signature;  // null for an unsigned set
  ostrel_wifi::config_set::OpenedWith opened_with;
};

namespace ostrel_wifi::config_set {

// The set's own descriptors of its checked bytes, for the library's own
// readers: the config-info file's, the signature file's (-1 for an
// unsigned set), and the index-th listed file's (index in range).
inline int config_info_fd_of(const ostrel_wifi_config_set& set) { return set.config_info->get(); }
inline int signature_fd_of(const ostrel_wifi_config_set& set) {
  return set.signature ? set.signature->get() : -1;
}
inline int file_fd_of(const ostrel_wifi_config_set& set, size_t index) {
  return set.files[index]->get();
}

}  // namespace ostrel_wifi::config_set
