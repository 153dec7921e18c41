// What an opened config set holds: the checked bytes of its listed files
// in one sealed memory file, mapped read-only, and those of its
// config-info and signature files in one each; a listed file's memory file
// of its own is made only when asked for.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ostrel_wifi_firmware_config.h"
#include "platform/durable_directory.h"
#include "platform/memory_file.h"
#include "platform/unique_fd.h"

namespace ostrel_wifi::config_set {

// What a set was opened with, so that an install checks its copy by the
// same rules: the check that ran, with the keys, the policy in force and
// the floor it passed, and where its files were read.
struct OpenedWith {
  std::string dir;          // as lines name it
  platform::FileId dir_id;  // the directory its files were read below
  bool authenticity = false;
  std::string keys_dir;     // the authenticity check's keys
  std::string keys_digest;  // their digest, as a floor record binds them
  std::string keys_root;    // the image keys_dir is below, or empty
  uint32_t floor = 0;       // the oldest version the rules accepted
  size_t policy_threshold = 1;
  std::optional<std::string> policy_compatible;
  std::string config_info_sha256;
};

// Where one listed file's bytes lie in the set's memory file.
struct Extent {
  size_t offset = 0;
  size_t size = 0;
};

// A descriptor made on first request and kept from then on, which any
// number of threads may ask for at once.
class KeptOnce {
 public:
  KeptOnce() = default;
  ~KeptOnce() { delete held_.load(std::memory_order_acquire); }
  KeptOnce(const KeptOnce&) = delete;
  KeptOnce& operator=(const KeptOnce&) = delete;

  // The kept descriptor, or -1 while none is.
  int get() const {
    const platform::UniqueFd* held = held_.load(std::memory_order_acquire);
    return held != nullptr ? held->get() : -1;
  }
  // Keeps made unless another thread kept one first, in which case made
  // is closed; returns the descriptor kept.
  int keep(std::unique_ptr<platform::UniqueFd> made);

 private:
  std::atomic<platform::UniqueFd*> held_{nullptr};
};

}  // namespace ostrel_wifi::config_set

struct ostrel_wifi_config_set {
  uint32_t version = kNoConfigVersion;
  std::vector<std::string> names;                        // as listed, up to the first NUL byte
  std::vector<ostrel_wifi::config_set::Extent> extents;  // one per name
  // Every listed file's bytes, in list order, one after the other.
  std::unique_ptr<ostrel_wifi::platform::UniqueFd> files;
  ostrel_wifi::platform::ReadOnlyMapping mapping;  // of files, whole
  // One per name: a memory file of that file's bytes alone.
  std::unique_ptr<ostrel_wifi::config_set::KeptOnce[]> file_fds;
  std::unique_ptr<ostrel_wifi::platform::UniqueFd> config_info;
  std::unique_ptr<ostrel_wifi::platform::UniqueFd> signature;  // null for an unsigned set
  ostrel_wifi::config_set::OpenedWith opened_with;
};

namespace ostrel_wifi::config_set {

// The set's own descriptors of its checked bytes, for the library's own
// readers: the config-info file's and the signature file's (-1 for an
// unsigned set).
inline int config_info_fd_of(const ostrel_wifi_config_set& set) { return set.config_info->get(); }
inline int signature_fd_of(const ostrel_wifi_config_set& set) {
  return set.signature ? set.signature->get() : -1;
}
// The index-th listed file's checked bytes (index in range), in the set's
// one mapping: set.extents[index].size of them.
inline const unsigned char* file_bytes_of(const ostrel_wifi_config_set& set, size_t index) {
  return set.mapping.data() + set.extents[index].offset;
}

}  // namespace ostrel_wifi::config_set
