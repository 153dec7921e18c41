// Installing a directory of files in place of another, so that whoever
// opens its path finds the old directory or the whole new one, also after a
// crash or a power cut: the new one is written beside the old in the same
// parent, made durable, and switched in with one atomic exchange.
//
// Every step returns an empty string on success, otherwise one line saying
// what failed, with the system's reason.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "layers.h"
#include "platform/unique_fd.h"

namespace wifi_fw_config {

// A file to write: its name below the new directory ("/"s separate
// subdirectories, leading ones are ignored) and a descriptor of its bytes,
// read with pread(2) from offset 0 to its end.
struct File {
  std::string name;
  int fd;
};

// Whether the paths a and b name the same directory (links followed).
bool same_directory(const std::string& a, const std::string& b);

// One installation into the directory target ("/data/vendor/firmware/wifi/").
// Its steps run in the order declared; each needs the one before to have
// succeeded, but switch_back, which undoes switch_in.
class Installation {
 public:
  explicit Installation(const std::string& target);
  Installation(const Installation&) = delete;
  Installation& operator=(const Installation&) = delete;

  // Opens the target's parent directory and locks it (flock, LOCK_EX |
  // LOCK_NB: a second installation at the same time is refused, not
  // interleaved), checks that the target is a directory or does not exist,
  // and removes the leftovers ".<name>.new-*" and ".<name>.old-*" of an
  // interrupted installation.
  std::string begin();

  // Writes files into a new directory ".<name>.new-XXXXXX" beside the
  // target, each whole and fsynced (mode 0644), every subdirectory (0755)
  // fsynced after its entries, then the new directory, which takes the
  // target's owner, group and mode (0755 where there is no target). On
  // failure removes what it wrote.
  std::string write(const std::vector<File>& files);

  // Exchanges the new directory with the target (renameat2
  // RENAME_EXCHANGE), or renames it to the target's name where there is
  // none, then fsyncs the parent. Where the file system cannot exchange
  // (EINVAL), parks the target as ".<name>.old-XXXXXX" and renames the new
  // directory in: between the two renames there is no target. On failure
  // the target is what it was.
  std::string switch_in();

  // Puts the previous target back and removes the new set.
  std::string switch_back();

  // Removes the previous target, now under a leftover's name.
  std::string remove_previous();

 private:
  // How switch_in went: not yet, a rename where there was no target, an
  // exchange, or the fallback's two renames.
  enum class Switch { kNotYet, kRenamed, kExchanged, kParked };

  std::string write_set(const std::vector<File>& files) const;
  std::string rename(const std::string& from, const std::string& to) const;
  // renameat2 RENAME_EXCHANGE of the new directory and the target; false
  // with errno set when it fails.
  bool exchange() const;
  std::string sync_parent() const;
  // The path of name in the parent, for messages.
  std::string shown(const std::string& name) const;

  std::string target_, parent_path_, name_;
  std::optional<platform::UniqueFd> parent_;
  // The target as begin() found it: whether there is one, and the owner,
  // group and mode that the new directory takes.
  bool had_target_ = false;
  uid_t uid_ = static_cast<uid_t>(-1);  // -1: the installer's own
  gid_t gid_ = static_cast<gid_t>(-1);
  mode_t mode_ = 0755;
  // The written set; after an exchange, the previous target.
  std::string new_name_;
  // Where the fallback parked the previous target.
  std::string old_name_;
  Switch switched_ = Switch::kNotYet;
};

}  // namespace wifi_fw_config
