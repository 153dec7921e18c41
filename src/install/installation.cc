#include "install/installation.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "install/unique_name.h"
#include "log.h"
#include "platform/open_beneath.h"
#include "platform/remove_tree.h"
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
                           const std::string& target)
    : root_(root), target_path_(target) {
  split(target, &parent_path_, &name_);
  std::string name;
  if (root_ != nullptr) split(target_dir, &parent_in_root_, &name);
}

std::string Installation::shown(const std::string& name) const {
  return parent_path_ + (parent_path_.back() == '/' ? "" : "/") + name;
}

std::string as_directory(const char* target_dir) {
  std::string dir = target_dir;
  if (dir.back() != '/') dir += '/';
  return dir;
}

Failure Installation::begin() {
  if (name_.empty() || name_ == "." || name_ == "..") {
    return failed(OSTREL_WIFI_INSTALL_BAD_ARGUMENT,
                  "it has no name of its own in a parent directory");
  }
  int opened;
  if (root_ == nullptr) {
    opened = platform::open_directory(parent_path_.c_str());
  } else if (root_->fd() == -1) {
    errno = root_->error();
    opened = -1;
  } else {
    opened = platform::open_directory_in_root(root_->fd(), parent_in_root_.c_str());
  }
  // Held as soon as it is opened: no allocation between the two.
  parent_.emplace(opened);
  const int parent = parent_->get();
  if (parent == -1) return failed_storage("cannot open", parent_path_);
  // Held while the installation lives (the descriptor's close releases
  // it): every step below runs under it.
  if (!platform::lock_now(parent)) {
    if (errno == EWOULDBLOCK) {
      return failed(OSTREL_WIFI_INSTALL_BUSY, "another install into it is running");
    }
    return failed_storage("cannot lock", parent_path_);
  }
  struct stat st;
  if (!platform::status_at(parent, name_.c_str(), &st)) {
    if (errno == ENOENT) return Failure();
    return failed_storage("cannot inspect", target_path_);
  }
  if (S_ISLNK(st.st_mode)) {
    return failed(OSTREL_WIFI_INSTALL_NOT_A_CONFIG_SET, "it is a symbolic link");
  }
  if (!S_ISDIR(st.st_mode)) {
    return failed(OSTREL_WIFI_INSTALL_NOT_A_CONFIG_SET, "it is not a directory");
  }
  target_.emplace(platform::open_directory_at(parent, name_.c_str()));
  if (target_->get() == -1) return failed_storage("cannot open", target_path_);
  had_target_ = true;
  attributes_.set_owner = true;
  attributes_.uid = st.st_uid;
  attributes_.gid = st.st_gid;
  attributes_.mode = st.st_mode & 07777;
  return Failure();
}

void Installation::remove_entry(const std::string& name, const char* what,
                                const char* then) const {
  switch (platform::remove_tree(parent_->get(), name)) {
    case platform::RemoveResult::kRemoved:
      return;
    case platform::RemoveResult::kFailed:
      log_warning("install into %s: cannot remove %s %s: %s; %s.", target_path_.c_str(), what,
                  shown(name).c_str(), strerror(errno), then);
      return;
    case platform::RemoveResult::kMoved:
      log_warning("install into %s: a directory in %s %s was moved while it was removed; "
                  "stopped there, %s.",
                  target_path_.c_str(), what, shown(name).c_str(), then);
      return;
  }
}

void Installation::remove_leftovers() const {
  std::vector<std::string> entries;
  if (!platform::list_entries(parent_->get(), &entries)) {
    log_warning("install into %s: cannot list %s for leftovers: %s; they are left.",
                target_path_.c_str(), parent_path_.c_str(), strerror(errno));
    return;
  }
  const std::string new_prefix = "." + name_ + ".new-", old_prefix = "." + name_ + ".old-";
  for (const std::string& entry : entries) {
    if (entry.compare(0, new_prefix.size(), new_prefix) == 0 ||
        entry.compare(0, old_prefix.size(), old_prefix) == 0) {
      remove_entry(entry, "the leftover", "it is left for the next install");
    }
  }
}

Failure Installation::write(const std::vector<File>& files) {
  const int parent = parent_->get();
  // A name of its own, so that a leftover that cannot be removed never
  // stands in the way.
  for (int attempt = 1;; ++attempt) {
    new_name_ = "." + name_ + ".new-" + unique_suffix();
    // Private while it is written; it takes the target's mode at the end.
    if (platform::make_directory_at(parent, new_name_.c_str(), 0700)) break;
    if (errno != EEXIST || attempt == 100) return failed_storage("cannot make", shown(new_name_));
  }
  Failure failure;
  {
    const platform::UniqueFd top(platform::open_directory_at(parent, new_name_.c_str()));
    failure = top.get() == -1 ? failed_storage("cannot open", shown(new_name_))
                              : write_files(top.get(), shown(new_name_), files, attributes_);
  }
  if (!failure.ok()) remove_entry(new_name_, "the new set", "it is left for the next install");
  return failure;
}

Failure Installation::rename(const std::string& from, const std::string& to) const {
  if (platform::rename_entry(parent_->get(), from.c_str(), to.c_str())) return Failure();
  Failure failure = failed_storage("cannot rename " + shown(from) + " to", shown(to));
  failure.reason = OSTREL_WIFI_INSTALL_CANNOT_SWITCH;
  return failure;
}

Failure Installation::sync_parent() const {
  return platform::flush(parent_->get()) ? Failure() : failed_storage("cannot flush", parent_path_);
}

Failure Installation::switch_in() {
  Failure failure;
  if (!had_target_) {
    failure = rename(new_name_, name_);
    if (failure.ok()) switched_ = Switch::kRenamed;
  } else {
    // The leftovers were tried; a fresh name for the fallback's park.
    old_name_ = "." + name_ + ".old-" + unique_suffix();
    switch (platform::switch_directory(parent_->get(), new_name_, name_, old_name_)) {
      case platform::Switched::kExchanged:
        switched_ = Switch::kExchanged;
        break;
      case platform::Switched::kParked:
        switched_ = Switch::kParked;
        break;
      case platform::Switched::kFailed:
        failure = failed_storage("cannot exchange " + shown(new_name_) + " with", target_path_);
        failure.reason = OSTREL_WIFI_INSTALL_CANNOT_SWITCH;
        break;
    }
  }
  if (!failure.ok()) {
    remove_entry(new_name_, "the new set", "it is left for the next install");
    return failure;
  }
  // The switch is durable only once the parent is flushed.
  failure = sync_parent();
  if (!failure.ok()) switch_back();
  return failure;
}

Failure Installation::switch_back() {
  Failure failure;
  switch (switched_) {
    case Switch::kNotYet:
      return Failure();
    case Switch::kRenamed:
      failure = rename(name_, new_name_);
      break;
    case Switch::kExchanged:
      if (!platform::exchange_entries(parent_->get(), new_name_, name_)) {
        failure = failed_storage("cannot exchange " + shown(new_name_) + " with", target_path_);
        failure.reason = OSTREL_WIFI_INSTALL_CANNOT_SWITCH;
      }
      break;
    case Switch::kParked:
      failure = rename(name_, new_name_);
      if (failure.ok()) failure = rename(old_name_, name_);
      break;
  }
  if (!failure.ok()) return failure;
  switched_ = Switch::kNotYet;
  failure = sync_parent();
  if (!failure.ok()) return failure;
  remove_entry(new_name_, "the new set", "it is left for the next install");
  return Failure();
}

void Installation::remove_previous() const {
  const std::string* previous = switched_ == Switch::kExchanged ? &new_name_
                                : switched_ == Switch::kParked  ? &old_name_
                                                                : nullptr;
  if (previous != nullptr) {
    remove_entry(*previous, "the previous set", "the next install removes it");
  }
}

}  // namespace ostrel_wifi::install
