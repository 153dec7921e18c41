// One installation of a directory of files in place of the target
// directory, so that whoever opens its path finds the old directory or the
// whole new one, also after a crash or a power cut: the new one is written
// beside the old in the same parent, made durable, and switched in with one
// atomic exchange. The directory it replaces may be kept beside it as the
// previous set, ".<name>.previous", until the new one is committed or
// reverted; a revert switches that one back in the same way.
//
// Where a kill between two steps would leave a directory whose role only
// the set in place can tell, its name binds the SHA-256 of the config-info
// file that the target holds once the switch is done
// (".<name>.keep-<hex>-XXXXXX", ".<name>.revert-<hex>-XXXXXX"): the next
// installation compares and settles it.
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
  // doing: how its warning lines start ("install into", "revert of").
  Installation(const platform::HeldDirectory* root, const std::string& target_dir,
               const std::string& target, const char* doing = "install into");
  Installation(const Installation&) = delete;
  Installation& operator=(const Installation&) = delete;

  // Opens the target's parent and locks it (flock, LOCK_EX | LOCK_NB: a
  // second installation at the same time is refused, not interleaved), and
  // checks that the target is a directory or does not exist.
  Status begin();

  // Whether there is a target, and a descriptor of it (-1 where there is
  // none), or of its parent where there is none; after begin().
  bool has_target() const { return had_target_; }
  int target_fd() const { return target_ ? target_->get() : -1; }
  int parent_fd() const { return parent_->get(); }

  // Settles what interrupted installations and reverts left: removes the
  // leftovers ".<name>.new-*" and ".<name>.old-*"; a ".<name>.keep-*"
  // becomes the previous set where the target holds the set it names
  // (the switch was done), and is removed where not; a ".<name>.revert-*"
  // is removed where the target holds the set it names, and otherwise
  // goes back to where it came from. One that cannot be settled is a
  // warning line, and stays. After it, has_target() and has_previous()
  // say what is there.
  void settle_leftovers();

  // Whether the previous set ".<name>.previous" is there (anything of that
  // name); after begin().
  bool has_previous() const { return has_previous_; }
  // Its path, ending in "/".
  std::string previous_dir() const { return shown(previous_name_) + "/"; }

  // Keeps the target, once write() and switch_in() have replaced it, as
  // the previous set; new_sha256: the SHA-256 of the config-info file
  // written (32 bytes). Called before write().
  void keep_previous(const std::string& new_sha256);

  // Writes files into a new directory beside the target (see staging.h),
  // ".<name>.new-XXXXXX", or ".<name>.keep-<hex>-XXXXXX" where the target
  // is kept, which takes the target's owner, group and mode (0755 where
  // there is no target). On failure removes what it wrote.
  Status write(const std::vector<File>& files);

  // Exchanges the new directory with the target (renameat2
  // RENAME_EXCHANGE), or renames it to the target's name where there is
  // none, then flushes the parent. Where the file system cannot exchange
  // (EINVAL), parks the target as ".<name>.old-XXXXXX" and renames the new
  // directory in: between the two renames there is no target. On failure
  // the target is what it was and the new directory is removed.
  Status switch_in();

  // Puts the previous target back and removes the new set.
  Status switch_back();

  // Keeps the replaced target as the previous set (renamed, the parent
  // flushed), or, where it is not kept, removes it; one that cannot be is
  // a warning line, and a leftover for the next installation to settle.
  void put_away_replaced();

  // A revert: renames the previous set to ".<name>.revert-<hex>-XXXXXX"
  // (previous_sha256: the SHA-256 of its config-info file as checked, 32
  // bytes) and switches it in place of the target as switch_in() does,
  // the parent flushed. On failure the previous set is back.
  Status switch_previous_in(const std::string& previous_sha256);

  // Puts the rejected target back in place and the previous set back as
  // such, the parent flushed.
  Status switch_previous_back();

  // Removes the previous set, where there is one (a commit ends the
  // trial); one that cannot be removed is a warning line, and stays.
  void remove_previous_set() const;

  // Removes the rejected set, after switch_previous_in(); one that cannot
  // be removed is a warning line, and a leftover.
  void remove_rejected() const;

  const std::string& target() const { return target_path_; }

 private:
  enum class Switch { kNotYet, kRenamed, kExchanged, kParked };

  // Inspects the target and the previous set, once the lock is held.
  Status inspect();
  // Switches new_name_ in as the target (see switch_in), parking the
  // target as old_name_ where the fallback runs, the parent flushed; on
  // failure the target is what it was, where undo_switch() could put it
  // back. Allocates nothing until it fails.
  Status switch_new_name_in();
  // Undoes the switch, the parent flushed.
  Status undo_switch();
  // Settles one bound leftover: kind "keep" or "revert", hex the SHA-256
  // its name binds, target_hex that of the target's config-info file ("" when
  // there is none).
  void settle_bound(const std::string& entry, const std::string& kind, const std::string& hex,
                    const std::string& target_hex);
  // Whether the directory entry holds a config-info file of SHA-256 hex.
  bool holds(const std::string& entry, const std::string& hex) const;
  // The entry that holds the replaced target after the switch ("" none).
  const std::string& replaced() const;
  // The path of name in the parent, for lines.
  std::string shown(const std::string& name) const;
  Status rename(const std::string& from, const std::string& to) const;
  Status sync_parent() const;
  // Removes name from the parent; a warning line when it cannot be, saying
  // what becomes of it.
  void remove_entry(const std::string& name, const char* what, const char* then) const;

  const platform::HeldDirectory* root_;
  std::string target_path_, parent_path_, name_, previous_name_;
  std::string parent_in_root_;  // the parent's path below root_
  const char* doing_;
  std::optional<platform::UniqueFd> parent_, target_;
  bool had_target_ = false;
  TopAttributes attributes_;
  bool has_previous_ = false;
  // The hex SHA-256 of the set written, where the target is to be kept.
  std::string keep_hex_;
  // The written set (or the previous set, in a revert); after an
  // exchange, the replaced target.
  std::string new_name_;
  // Where the fallback parked the previous target.
  std::string old_name_;
  Switch switched_ = Switch::kNotYet;
};

}  // namespace ostrel_wifi::install
