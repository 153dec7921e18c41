// One installation of a directory of files in place of the target
// directory, so that whoever opens its path finds the old directory or the
// whole new one, also after a crash or a power cut: the new one is written
// beside the old in the same parent, made durable, and switched in with one
// atomic exchange.
//
// The steps run in the order declared; each needs the one before to have
// succeeded, but switch_back, which undoes switch_in. Each returns why it
// failed, or success; a leftover that cannot be removed is a warning line,
// never a failure.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "install/failure.h"
#include "install/staging.h"
#include "platform/durable_directory.h"
#include "platform/root.h"
#include "platform/unique_fd.h"

namespace ostrel_wifi::install {

// An entry point's target_dir (not empty) ending in "/".
std::string as_directory(const char* target_dir);

class Installation {
 public:
  // target: the directory's path, as shown in lines (a trailing "/" is
  // allowed). With root not null, the directory is target_dir below root,
  // its parent resolved there (platform/root.h); otherwise target itself.
  Installation(const platform::HeldDirectory* root, const std::string& target_dir,
               const std::string& target);
  Installation(const Installation&) = delete;
  Installation& operator=(const Installation&) = delete;

  // Opens the target's parent and locks it (flock, LOCK_EX | LOCK_NB: a
  // second installation at the same time is refused, not interleaved), and
  // checks that the target is a directory or does not exist.
  Failure begin();

  // Whether there is a target, and a descriptor of it (-1 where there is
  // none), or of its parent where there is none; after begin().
  bool has_target() const { return had_target_; }
  int target_fd() const { return target_ ? target_->get() : -1; }
  int parent_fd() const { return parent_->get(); }

  // Removes the leftovers ".<name>.new-*" and ".<name>.old-*" of
  // interrupted installations; one that cannot be removed is a warning
  // line, and stays.
  void remove_leftovers() const;

  // Writes files into a new directory ".<name>.new-XXXXXX" beside the
  // target (see staging.h), which takes the target's owner, group and
  // mode (0755 where there is no target). On failure removes what it
  // wrote.
  Failure write(const std::vector<File>& files);

  // Exchanges the new directory with the target (renameat2
  // RENAME_EXCHANGE), or renames it to the target's name where there is
  // none, then flushes the parent. Where the file system cannot exchange
  // (EINVAL), parks the target as ".<name>.old-XXXXXX" and renames the new
  // directory in: between the two renames there is no target. On failure
  // the target is what it was and the new directory is removed.
  Failure switch_in();

  // Puts the previous target back and removes the new set.
  Failure switch_back();

  // Removes the previous target, now under a leftover's name; one that
  // cannot be removed is a warning line, and a leftover.
  void remove_previous() const;

  const std::string& target() const { return target_path_; }

 private:
  enum class Switch { kNotYet, kRenamed, kExchanged, kParked };

  // The path of name in the parent, for lines.
  std::string shown(const std::string& name) const;
  Failure rename(const std::string& from, const std::string& to) const;
  Failure sync_parent() const;
  // Removes name from the parent; a warning line when it cannot be, saying
  // what becomes of it.
  void remove_entry(const std::string& name, const char* what, const char* then) const;

  const platform::HeldDirectory* root_;
  std::string target_path_, parent_path_, name_;
  std::string parent_in_root_;  // the parent's path below root_
  std::optional<platform::UniqueFd> parent_, target_;
  bool had_target_ = false;
  TopAttributes attributes_;
  // The written set; after an exchange, the previous target.
  std::string new_name_;
  // Where the fallback parked the previous target.
  std::string old_name_;
  Switch switched_ = Switch::kNotYet;
};

}  // namespace ostrel_wifi::install
