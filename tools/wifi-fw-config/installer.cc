#include "installer.h"
#include "layers.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <set>

namespace wifi_fw_config {
namespace {

constexpr mode_t kFileMode = 0644, kSubdirectoryMode = 0755;

std::string failed(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + strerror(errno);
}

// Six letters or digits for a name of its own beside the target. A name
// that exists already only costs another try.
std::string unique_suffix() {
  static uint64_t counter = 0;
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  uint64_t bits = (static_cast<uint64_t>(getpid()) << 32) ^ static_cast<uint64_t>(now.tv_nsec) ^
                  (++counter * 0x9e3779b97f4a7c15u);
  bits = (bits ^ (bits >> 31)) * 0xbf58476d1ce4e5b9u;  // mixed, so that close seeds differ
  static const char kCharacters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string suffix;
  for (int i = 0; i < 6; ++i, bits /= 62) suffix += kCharacters[bits % 62];
  return suffix;
}

struct CloseDir {
  void operator()(DIR* dir) const {
    const int saved_errno = errno;
    closedir(dir);
    errno = saved_errno;
  }
};

// The names in the directory dir_fd, "." and ".." left out.
bool list_entries(int dir_fd, std::vector<std::string>* names) {
  // A descriptor of its own, which the listing owns and closes.
  const int fd = openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd == -1) return false;
  const std::unique_ptr<DIR, CloseDir> dir(fdopendir(fd));
  if (!dir) {
    const int saved_errno = errno;
    close(fd);
    errno = saved_errno;
    return false;
  }
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(dir.get());
    if (entry == nullptr) return errno == 0;
    if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) {
      names->emplace_back(entry->d_name);
    }
  }
}

// Removes name from the directory dir_fd, and all below it when it is a
// directory. Links are removed, never followed. A name that is gone
// already (an interrupted removal) is no failure.
bool remove_tree(int dir_fd, const std::string& name) {
  struct stat st;
  if (fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  if (S_ISDIR(st.st_mode)) {
    const platform::UniqueFd fd(
        openat(dir_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    std::vector<std::string> entries;
    if (fd.get() == -1 || !list_entries(fd.get(), &entries)) return false;
    for (const std::string& entry : entries) {
      if (!remove_tree(fd.get(), entry)) return false;
    }
  }
  return unlinkat(dir_fd, name.c_str(), S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0) == 0 ||
         errno == ENOENT;
}

// name without empty and "." components: "/a//./b" is "a/b".
std::string normalized(const std::string& name) {
  std::string out;
  for (size_t start = 0; start <= name.size();) {
    const size_t end = std::min(name.find('/', start), name.size());
    const std::string component = name.substr(start, end - start);
    if (!component.empty() && component != ".") out += (out.empty() ? "" : "/") + component;
    start = end + 1;
  }
  return out;
}

// Every byte of from, read with pread from offset 0, written to to.
bool copy_bytes(int from, int to) {
  char buffer[65536];
  for (off_t offset = 0;;) {
    const ssize_t got = pread(from, buffer, sizeof buffer, offset);
    if (got == -1 && errno == EINTR) continue;
    if (got <= 0) return got == 0;
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = ::write(to, buffer + done, static_cast<size_t>(got - done));
      if (put == -1 && errno == EINTR) continue;
      if (put <= 0) return false;
      done += put;
    }
    offset += got;
  }
}

// The open directories of a set being written, by their path below it:
// "" is the set's own directory, "wlan/fw" a subdirectory.
using Directories = std::map<std::string, platform::UniqueFd>;

// The descriptor of the subdirectory path, made (with its parents) when
// missing; -1 with errno set when it cannot be.
int subdirectory(Directories* directories, const std::string& path) {
  if (const auto found = directories->find(path); found != directories->end()) {
    return found->second.get();
  }
  const size_t slash = path.rfind('/');
  const int parent =
      subdirectory(directories, slash == std::string::npos ? "" : path.substr(0, slash));
  if (parent == -1) return -1;
  const std::string name = path.substr(slash + 1);  // the whole path when there is no slash
  if (mkdirat(parent, name.c_str(), kSubdirectoryMode) != 0) return -1;
  const int fd = directories
                     ->try_emplace(path, openat(parent, name.c_str(),
                                                O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC))
                     .first->second.get();
  // Readable by every reader, whatever the umask.
  return fd != -1 && fchmod(fd, kSubdirectoryMode) == 0 ? fd : -1;
}

size_t depth(const std::string& path) { return std::count(path.begin(), path.end(), '/'); }

}  // namespace

bool same_directory(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && S_ISDIR(sa.st_mode) &&
         sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

Installation::Installation(const std::string& target) : target_(target) {
  std::string path = target;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const size_t slash = path.rfind('/');
  parent_path_ = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  name_ = path.substr(slash + 1);
}

std::string Installation::shown(const std::string& name) const {
  return parent_path_ + (parent_path_.back() == '/' ? "" : "/") + name;
}

std::string Installation::begin() {
  if (name_.empty() || name_ == "." || name_ == "..") {
    return "it has no name of its own in a parent directory";
  }
  parent_.emplace(open(parent_path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  const int parent = parent_->get();
  if (parent == -1) return failed("cannot open", parent_path_);
  // Held while the installation lives (the descriptor's close releases
  // it): every step below runs under it.
  if (flock(parent, LOCK_EX | LOCK_NB) != 0) {
    return errno == EWOULDBLOCK ? "another install into it is running"
                                : failed("cannot lock", parent_path_);
  }
  struct stat st;
  if (fstatat(parent, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISLNK(st.st_mode)) return "it is a symbolic link";
    if (!S_ISDIR(st.st_mode)) return "it is not a directory";
    had_target_ = true;
    uid_ = st.st_uid;
    gid_ = st.st_gid;
    mode_ = st.st_mode & 07777;
  } else if (errno != ENOENT) {
    return failed("cannot inspect", target_);
  }

  std::vector<std::string> entries;
  if (!list_entries(parent, &entries)) return failed("cannot list", parent_path_);
  const std::string new_prefix = "." + name_ + ".new-", old_prefix = "." + name_ + ".old-";
  for (const std::string& entry : entries) {
    if (entry.compare(0, new_prefix.size(), new_prefix) != 0 &&
        entry.compare(0, old_prefix.size(), old_prefix) != 0) {
      continue;
    }
    if (!remove_tree(parent, entry)) return failed("cannot remove the leftover", shown(entry));
  }
  return std::string();
}

std::string Installation::write(const std::vector<File>& files) {
  const int parent = parent_->get();
  for (int attempt = 1;; ++attempt) {
    new_name_ = "." + name_ + ".new-" + unique_suffix();
    // Private while it is written; it takes the target's mode at the end.
    if (mkdirat(parent, new_name_.c_str(), 0700) == 0) break;
    if (errno != EEXIST || attempt == 100) return failed("cannot make", shown(new_name_));
  }
  const std::string error = write_set(files);
  if (!error.empty()) remove_tree(parent, new_name_);
  return error;
}

std::string Installation::write_set(const std::vector<File>& files) const {
  const std::string top = shown(new_name_);
  Directories directories;
  const int top_fd = directories
                         .try_emplace("", openat(parent_->get(), new_name_.c_str(),
                                                 O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC))
                         .first->second.get();
  if (top_fd == -1) return failed("cannot open", top);

  std::set<std::string> written;  // a name listed twice is written once
  for (const File& file : files) {
    const std::string name = normalized(file.name);
    if (name.empty()) return "cannot write the file named '" + file.name + "': no name is left";
    if (!written.insert(name).second) continue;
    const size_t slash = name.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : name.substr(0, slash);
    const int dir_fd = subdirectory(&directories, dir);
    if (dir_fd == -1) return failed("cannot make the directory", top + "/" + dir);
    const std::string path = top + "/" + name;
    const platform::UniqueFd fd(openat(dir_fd, name.substr(slash + 1).c_str(),
                                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                       kFileMode));
    if (fd.get() == -1) return failed("cannot create", path);
    if (fchmod(fd.get(), kFileMode) != 0 || !copy_bytes(file.fd, fd.get()) ||
        fsync(fd.get()) != 0) {
      return failed("cannot write", path);
    }
  }

  // Each directory once its entries are in, the deepest first; the set's
  // own last, after it takes the target's owner, group and mode.
  std::vector<std::pair<std::string, int>> subdirectories;
  for (const auto& [path, fd] : directories) {
    if (!path.empty()) subdirectories.emplace_back(path, fd.get());
  }
  std::stable_sort(subdirectories.begin(), subdirectories.end(),
                   [](const auto& a, const auto& b) { return depth(a.first) > depth(b.first); });
  for (const auto& [path, fd] : subdirectories) {
    if (fsync(fd) != 0) return failed("cannot flush", top + "/" + path);
  }
  struct stat st;
  if (fstat(top_fd, &st) != 0) return failed("cannot inspect", top);
  if (had_target_ && (st.st_uid != uid_ || st.st_gid != gid_) && fchown(top_fd, uid_, gid_) != 0) {
    return failed("cannot give the owner of " + target_ + " to", top);
  }
  if (fchmod(top_fd, mode_) != 0) return failed("cannot set the mode of", top);
  if (fsync(top_fd) != 0) return failed("cannot flush", top);
  return std::string();
}

std::string Installation::rename(const std::string& from, const std::string& to) const {
  if (renameat(parent_->get(), from.c_str(), parent_->get(), to.c_str()) == 0) return std::string();
  return failed("cannot rename " + shown(from) + " to", shown(to));
}

bool Installation::exchange() const {
  return renameat2(parent_->get(), new_name_.c_str(), parent_->get(), name_.c_str(),
                   RENAME_EXCHANGE) == 0;
}

std::string Installation::sync_parent() const {
  return fsync(parent_->get()) == 0 ? std::string() : failed("cannot flush", parent_path_);
}

std::string Installation::switch_in() {
  if (!had_target_) {
    if (std::string error = rename(new_name_, name_); !error.empty()) return error;
    switched_ = Switch::kRenamed;
  } else if (exchange()) {
    switched_ = Switch::kExchanged;
  } else if (errno != EINVAL) {
    return failed("cannot exchange " + shown(new_name_) + " with", target_);
  } else {
    // This file system cannot exchange: two renames, with no target
    // between them. The leftovers are gone, so the parked name is free.
    old_name_ = "." + name_ + ".old-" + unique_suffix();
    if (std::string parked = rename(name_, old_name_); !parked.empty()) return parked;
    if (std::string moved = rename(new_name_, name_); !moved.empty()) {
      rename(old_name_, name_);
      return moved;
    }
    switched_ = Switch::kParked;
  }
  // The switch is durable only once the parent is flushed.
  if (std::string error = sync_parent(); !error.empty()) {
    switch_back();
    return error;
  }
  return std::string();
}

std::string Installation::switch_back() {
  std::string error;
  switch (switched_) {
    case Switch::kNotYet:
      return std::string();
    case Switch::kRenamed:
      error = rename(name_, new_name_);
      break;
    case Switch::kExchanged:
      if (!exchange()) error = failed("cannot exchange " + shown(new_name_) + " with", target_);
      break;
    case Switch::kParked:
      error = rename(name_, new_name_);
      if (error.empty()) error = rename(old_name_, name_);
      break;
  }
  if (!error.empty()) return error;
  switched_ = Switch::kNotYet;
  if (std::string flushed = sync_parent(); !flushed.empty()) return flushed;
  if (!remove_tree(parent_->get(), new_name_)) return failed("cannot remove", shown(new_name_));
  return std::string();
}

std::string Installation::remove_previous() {
  const std::string* previous = switched_ == Switch::kExchanged ? &new_name_
                                : switched_ == Switch::kParked  ? &old_name_
                                                                : nullptr;
  if (previous == nullptr || remove_tree(parent_->get(), *previous)) return std::string();
  return failed("cannot remove the previous set", shown(*previous));
}

}  // namespace wifi_fw_config
