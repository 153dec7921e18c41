#include "install/installation.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "common/file_digests.h"
#include "common/floor_format.h"
#include "common/hex.h"
#include "common/previous_set.h"
#include "common/small_files.h"
#include "install/unique_name.h"
#include "log.h"
#include "platform/open_beneath.h"
#include "platform/remove_tree.h"
#include "platform/replace_file.h"
#include "platform/switch_directory.h"

namespace ostrel_wifi::install {

namespace {

// path without its trailing "/"s, split into its parent and its name.
void split(const std::string& path, std::string* parent, std::string* name) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  const size_t slash = trimmed.rfind('/');
  *parent = slash == std::string::npos ? "." : slash == 0 ? "/" : trimmed.substr(0, slash);
  *name = trimmed.substr(slash + 1);
}

}  // namespace

Installation::Installation(const platform::HeldDirectory* root, const std::string& target_dir,
                           const std::string& target, const char* doing)
    : root_(root), target_path_(target), doing_(doing) {
  split(target, &parent_path_, &name_);
  std::string name;
  if (root_ != nullptr) split(target_dir, &parent_in_root_, &name);
  previous_name_ = common::previous_set_name(name_);
}

std::string Installation::shown(const std::string& name) const {
  return parent_path_ + (parent_path_.back() == '/' ? "" : "/") + name;
}

std::string as_directory(const char* target_dir) {
  std::string dir = target_dir;
  if (dir.back() != '/') dir += '/';
  return dir;
}

Status Installation::begin() {
  if (name_.empty() || name_ == "." || name_ == "..") {
    return Status(OSTREL_WIFI_INSTALL_BAD_ARGUMENT,
                  "it has no name of its own in a parent directory");
  }
  const int opened =
      platform::open_directory_below(root_, root_ == nullptr ? parent_path_ : parent_in_root_);
  // Held as soon as it is opened: no allocation between the two.
  parent_.emplace(opened);
  const int parent = parent_->get();
  if (parent == -1) return failed_storage("cannot open", parent_path_);
  // Held while the installation lives (the descriptor's close releases
  // it): every step below runs under it.
  if (!platform::lock_now(parent)) {
    if (errno == EWOULDBLOCK) {
      return Status(OSTREL_WIFI_INSTALL_BUSY, "another install into it is running");
    }
    return failed_storage("cannot lock", parent_path_);
  }
  return inspect();
}

Status Installation::inspect() {
  const int parent = parent_->get();
  struct stat st;
  if (!platform::status_at(parent, previous_name_.c_str(), &st)) {
    if (errno != ENOENT) return failed_storage("cannot inspect", shown(previous_name_));
    has_previous_ = false;
  } else {
    has_previous_ = true;
  }
  target_.reset();
  had_target_ = false;
  if (!platform::status_at(parent, name_.c_str(), &st)) {
    if (errno == ENOENT) return Status();
    return failed_storage("cannot inspect", target_path_);
  }
  if (S_ISLNK(st.st_mode)) {
    return Status(OSTREL_WIFI_INSTALL_NOT_A_CONFIG_SET, "it is a symbolic link");
  }
  if (!S_ISDIR(st.st_mode)) {
    return Status(OSTREL_WIFI_INSTALL_NOT_A_CONFIG_SET, "it is not a directory");
  }
  target_.emplace(platform::open_directory_at(parent, name_.c_str()));
  if (target_->get() == -1) return failed_storage("cannot open", target_path_);
  had_target_ = true;
  attributes_.set_owner = true;
  attributes_.uid = st.st_uid;
  attributes_.gid = st.st_gid;
  attributes_.mode = st.st_mode & 07777;
  return Status();
}

void Installation::remove_entry(const std::string& name, const char* what, const char* then) const {
  switch (platform::remove_tree(parent_->get(), name)) {
    case platform::RemoveResult::kRemoved: return;
    case platform::RemoveResult::kFailed:
      log_warning("%s %s: cannot remove %s %s: %s; %s.", doing_, target_path_.c_str(), what,
                  shown(name).c_str(), strerror(errno), then);
      return;
    case platform::RemoveResult::kMoved:
      log_warning("%s %s: a directory in %s %s was moved while it was removed; "
                  "stopped there, %s.",
                  doing_, target_path_.c_str(), what, shown(name).c_str(), then);
      return;
  }
}

namespace {

// Whether entry is prefix, 64 lowercase hexadecimal characters, "-" and a
// suffix; *hex the 64.
bool bound_name(const std::string& entry, const std::string& prefix, std::string* hex) {
  constexpr size_t kHex = 64;
  if (entry.size() <= prefix.size() + kHex + 1 || entry.compare(0, prefix.size(), prefix) != 0 ||
      entry[prefix.size() + kHex] != '-') {
    return false;
  }
  *hex = entry.substr(prefix.size(), kHex);
  return hex->find_first_not_of("0123456789abcdef") == std::string::npos;
}

}  // namespace

void Installation::settle_leftovers() {
  std::vector<std::string> entries;
  if (!platform::list_entries(parent_->get(), &entries)) {
    log_warning("%s %s: cannot list %s for leftovers: %s; they are left.", doing_,
                target_path_.c_str(), parent_path_.c_str(), strerror(errno));
    return;
  }
  const std::string new_prefix = "." + name_ + ".new-", old_prefix = "." + name_ + ".old-";
  // A killed commit's temporary file beside the floor record.
  const std::string record_prefix = platform::temporary_prefix(common::floor_record_path(name_));
  std::vector<std::pair<std::string, std::string>> keeps, reverts;
  for (const std::string& entry : entries) {
    std::string hex;
    if (entry.compare(0, new_prefix.size(), new_prefix) == 0 ||
        entry.compare(0, old_prefix.size(), old_prefix) == 0 ||
        entry.compare(0, record_prefix.size(), record_prefix) == 0) {
      remove_entry(entry, "the leftover", "it is left for the next install");
    } else if (bound_name(entry, "." + name_ + ".keep-", &hex)) {
      keeps.emplace_back(entry, hex);
    } else if (bound_name(entry, "." + name_ + ".revert-", &hex)) {
      reverts.emplace_back(entry, hex);
    }
  }
  if (keeps.empty() && reverts.empty()) return;
  // Which set the target holds tells which side of its switch each was
  // left on.
  std::string bytes, target_hex;
  if (common::read_config_info_file(parent_->get(), (name_ + "/" + kConfigInfoFileName).c_str(),
                                    &bytes)) {
    target_hex = common::encode_hex(common::sha256_of(bytes));
  } else if (errno != ENOENT && errno != ENOTDIR) {
    log_warning("%s %s: cannot read %s%s to settle the leftovers of an interrupted switch: %s; "
                "they are left.",
                doing_, target_path_.c_str(), target_path_.c_str(), kConfigInfoFileName,
                strerror(errno));
    return;
  }
  for (const auto& [entry, hex] : reverts) settle_bound(entry, "revert", hex, target_hex);
  for (const auto& [entry, hex] : keeps) settle_bound(entry, "keep", hex, target_hex);
  if (const Status failure = inspect(); !failure.ok()) {
    log_warning("%s %s: after settling the leftovers: %s.", doing_, target_path_.c_str(),
                failure.message().c_str());
  }
}

void Installation::settle_bound(const std::string& entry, const std::string& kind,
                                const std::string& hex, const std::string& target_hex) {
  struct stat st;
  const bool target = platform::status_at(parent_->get(), name_.c_str(), &st);
  const bool previous = platform::status_at(parent_->get(), previous_name_.c_str(), &st);
  // Where the switch was done, a keep holds the replaced set, the previous
  // one from now on, and a revert the rejected set; where it was not, a
  // keep holds a new set never switched in, and a revert the previous set,
  // which goes back. Where the fallback's moment left no target, the
  // directory parked is put back: a revert's, or a keep that does not
  // hold the set its name binds.
  const bool done = target_hex == hex;
  std::string back_to;
  if (!target) {
    if (kind == "revert" || !holds(entry, hex)) back_to = name_;
  } else if (kind == "keep" ? done && !previous : !done && !previous) {
    back_to = previous_name_;
  }
  if (back_to.empty()) {
    remove_entry(entry, "the leftover", "it is left for the next install");
    return;
  }
  const Status failure = rename(entry, back_to);
  const Status flushed = failure.ok() ? sync_parent() : failure;
  if (!flushed.ok()) {
    log_warning("%s %s: cannot settle the leftover %s: %s; it is left for the next install.",
                doing_, target_path_.c_str(), shown(entry).c_str(), flushed.message().c_str());
  }
}

bool Installation::holds(const std::string& entry, const std::string& hex) const {
  std::string bytes;
  return common::read_config_info_file(parent_->get(), (entry + "/" + kConfigInfoFileName).c_str(),
                                       &bytes) &&
         common::encode_hex(common::sha256_of(bytes)) == hex;
}

void Installation::keep_previous(const std::string& new_sha256) {
  keep_hex_ = common::encode_hex(new_sha256);
}

Status Installation::write(const std::vector<File>& files) {
  const int parent = parent_->get();
  // A name of its own, so that a leftover that cannot be removed never
  // stands in the way.
  for (int attempt = 1;; ++attempt) {
    new_name_ = keep_hex_.empty() ? "." + name_ + ".new-" + unique_suffix()
                                  : "." + name_ + ".keep-" + keep_hex_ + "-" + unique_suffix();
    // Private while it is written; it takes the target's mode at the end.
    if (platform::make_directory_at(parent, new_name_.c_str(), 0700)) break;
    if (errno != EEXIST || attempt == 100) return failed_storage("cannot make", shown(new_name_));
  }
  Status failure;
  {
    const platform::UniqueFd top(platform::open_directory_at(parent, new_name_.c_str()));
    failure = top.get() == -1 ? failed_storage("cannot open", shown(new_name_))
                              : write_files(top.get(), shown(new_name_), files, attributes_);
  }
  if (!failure.ok()) remove_entry(new_name_, "the new set", "it is left for the next install");
  return failure;
}

Status Installation::rename(const std::string& from, const std::string& to) const {
  if (platform::rename_entry(parent_->get(), from.c_str(), to.c_str())) return Status();
  return failed_switch("cannot rename " + shown(from) + " to", shown(to));
}

Status Installation::sync_parent() const {
  return platform::flush(parent_->get()) ? Status() : failed_storage("cannot flush", parent_path_);
}

Status Installation::switch_in() {
  // The leftovers were tried; a fresh name for the fallback's park, bound
  // as the new set's is where the target is kept.
  old_name_ = keep_hex_.empty() ? "." + name_ + ".old-" + unique_suffix()
                                : "." + name_ + ".keep-" + keep_hex_ + "-" + unique_suffix();
  const Status failure = switch_new_name_in();
  if (!failure.ok() && switched_ == Switch::kNotYet) {
    remove_entry(new_name_, "the new set", "it is left for the next install");
  }
  return failure;
}

Status Installation::switch_new_name_in() {
  Status failure;
  if (!had_target_) {
    failure = rename(new_name_, name_);
    if (failure.ok()) switched_ = Switch::kRenamed;
  } else {
    switch (platform::switch_directory(parent_->get(), new_name_, name_, old_name_)) {
      case platform::Switched::kExchanged: switched_ = Switch::kExchanged; break;
      case platform::Switched::kParked: switched_ = Switch::kParked; break;
      case platform::Switched::kFailed:
        failure = failed_switch("cannot exchange " + shown(new_name_) + " with", target_path_);
        break;
    }
  }
  if (!failure.ok()) return failure;
  // The switch is durable only once the parent is flushed.
  failure = sync_parent();
  if (!failure.ok()) undo_switch();
  return failure;
}

Status Installation::undo_switch() {
  Status failure;
  switch (switched_) {
    case Switch::kNotYet: return Status();
    case Switch::kRenamed: failure = rename(name_, new_name_); break;
    case Switch::kExchanged:
      if (!platform::exchange_entries(parent_->get(), new_name_, name_)) {
        failure = failed_switch("cannot exchange " + shown(new_name_) + " with", target_path_);
      }
      break;
    case Switch::kParked:
      failure = rename(name_, new_name_);
      if (failure.ok()) failure = rename(old_name_, name_);
      break;
  }
  if (!failure.ok()) return failure;
  switched_ = Switch::kNotYet;
  return sync_parent();
}

Status Installation::switch_back() {
  const bool switched = switched_ != Switch::kNotYet;
  const Status failure = undo_switch();
  if (!failure.ok() || !switched) return failure;
  remove_entry(new_name_, "the new set", "it is left for the next install");
  return Status();
}

const std::string& Installation::replaced() const {
  static const std::string kNone;
  return switched_ == Switch::kExchanged ? new_name_
         : switched_ == Switch::kParked  ? old_name_
                                         : kNone;
}

void Installation::put_away_replaced() {
  const std::string& previous = replaced();
  if (previous.empty()) return;
  if (keep_hex_.empty()) {
    remove_entry(previous, "the replaced set", "the next install removes it");
    return;
  }
  Status failure = rename(previous, previous_name_);
  if (failure.ok()) failure = sync_parent();
  if (!failure.ok()) {
    log_warning("%s %s: cannot keep the replaced set as the previous one: %s; it is left for "
                "the next install.",
                doing_, target_path_.c_str(), failure.message().c_str());
  }
}

Status Installation::switch_previous_in(const std::string& previous_sha256) {
  // Every name made before the first rename: memory running out later
  // cannot leave the previous set under another name.
  new_name_ =
      "." + name_ + ".revert-" + common::encode_hex(previous_sha256) + "-" + unique_suffix();
  old_name_ = "." + name_ + ".old-" + unique_suffix();
  // Under a name that binds the set it holds, so that a kill at any step
  // after this leaves a directory the next installation can settle.
  Status failure = rename(previous_name_, new_name_);
  if (!failure.ok()) return failure;
  failure = switch_new_name_in();
  if (failure.ok() || switched_ != Switch::kNotYet) return failure;
  const Status back = rename(new_name_, previous_name_);
  return back.ok() ? failure
                   : Status(failure.reason(), failure.message() + ", and " + back.message());
}

Status Installation::switch_previous_back() {
  Status failure = undo_switch();
  if (failure.ok()) failure = rename(new_name_, previous_name_);
  return failure.ok() ? sync_parent() : failure;
}

void Installation::remove_previous_set() const {
  if (has_previous_) remove_entry(previous_name_, "the previous set", "the next commit removes it");
}

void Installation::remove_rejected() const {
  const std::string& rejected = replaced();
  if (!rejected.empty()) remove_entry(rejected, "the rejected set", "the next install removes it");
}

}  // namespace ostrel_wifi::install
