#include "platform/remove_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "platform/directory.h"
#include "platform/retry.h"

namespace ostrel_wifi::platform {
namespace {

// A directory on the way down: its name in the directory above and what
// it was when it was entered.
struct Level {
  std::string name;
  dev_t device;
  ino_t inode;
};

bool is_one_entry(const std::string& name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string("/\0", 2)) == std::string::npos;
}

bool same_file(const struct stat& st, dev_t device, ino_t inode) {
  return st.st_dev == device && st.st_ino == inode;
}

// Whether the open directory fd is where a file system (or a bind mount of
// a directory, which keeps its device) is mounted; parent_device is that
// of the directory it was opened from, for kernels that do not tell.
bool is_mount_root(int fd, const struct stat& opened, dev_t parent_device) {
  if (opened.st_dev != parent_device) return true;
  struct statx stx;
  if (statx(fd, "", AT_EMPTY_PATH, 0, &stx) != 0) return true;  // unknown: not entered
  return (stx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
         (stx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
}

enum class Step { kGone, kEntered, kChanged, kMoved, kFailed };

// Removes name of dir_fd when it is no directory (kGone, also when it was
// gone already). A directory is opened into *dir, with what it is in *st,
// provided it is still the directory that was looked at (kEntered; kMoved
// when another is in its place; kFailed with EBUSY when it is a mount
// point, whose file system is not the tree's). kChanged: name changed
// between the look and the removal or the open (a link put in its place is
// not followed), so look again. dir_device: the device of dir_fd.
Step remove_or_enter(int dir_fd, dev_t dir_device, const char* name, struct stat* st,
                     DirectoryStream* dir) {
  if (retry_on_eintr([&] { return fstatat(dir_fd, name, st, AT_SYMLINK_NOFOLLOW); }) != 0) {
    return errno == ENOENT ? Step::kGone : Step::kFailed;
  }
  if (!S_ISDIR(st->st_mode)) {
    if (retry_on_eintr([&] { return unlinkat(dir_fd, name, 0); }) == 0 || errno == ENOENT) {
      return Step::kGone;
    }
    return errno == EISDIR ? Step::kChanged : Step::kFailed;
  }
  const int fd = retry_on_eintr(
      [&] { return openat(dir_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); });
  if (fd == -1) {
    return errno == ENOENT || errno == ELOOP || errno == ENOTDIR ? Step::kChanged : Step::kFailed;
  }
  *dir = stream_of(fd);
  struct stat opened;
  if (!*dir || fstat(fd, &opened) != 0) return Step::kFailed;
  if (!same_file(opened, st->st_dev, st->st_ino)) return Step::kMoved;
  if (is_mount_root(fd, opened, dir_device)) {
    errno = EBUSY;
    return Step::kFailed;
  }
  return Step::kEntered;
}

RemoveResult remove_entry(int dir_fd, const char* name) {
  struct stat st;
  if (retry_on_eintr([&] { return fstatat(dir_fd, "", &st, AT_EMPTY_PATH); }) != 0) {
    return RemoveResult::kFailed;
  }
  // levels[0] is dir_fd itself, levels[1] name, and so on down to the
  // directory that current lists.
  std::vector<Level> levels{{std::string(), st.st_dev, st.st_ino}};
  DirectoryStream current;
  bool listed_any = false;  // whether this pass over current met an entry
  for (;;) {
    if (levels.size() == 1) {
      switch (remove_or_enter(dir_fd, levels[0].device, name, &st, &current)) {
        case Step::kGone: return RemoveResult::kRemoved;
        case Step::kEntered: break;
        case Step::kChanged: continue;
        case Step::kMoved: return RemoveResult::kMoved;
        case Step::kFailed: return RemoveResult::kFailed;
      }
      levels.push_back({name, st.st_dev, st.st_ino});
      listed_any = false;
      continue;
    }

    const int fd = dirfd(current.get());
    errno = 0;
    const dirent* entry = readdir(current.get());
    if (entry == nullptr) {
      if (errno == EINTR) {
        rewinddir(current.get());
        listed_any = false;
        continue;
      }
      if (errno != 0) return RemoveResult::kFailed;

      // current is empty: climb back to the directory it was entered from
      // and remove it there.
      const int parent_fd =
          retry_on_eintr([&] { return openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
      if (parent_fd == -1) return RemoveResult::kFailed;
      DirectoryStream parent = stream_of(parent_fd);
      if (!parent || fstat(parent_fd, &st) != 0) return RemoveResult::kFailed;
      const Level& above = levels[levels.size() - 2];
      if (!same_file(st, above.device, above.inode)) return RemoveResult::kMoved;
      current = std::move(parent);
      const Level done = std::move(levels.back());
      levels.pop_back();
      const char* done_name = done.name.c_str();
      if (retry_on_eintr([&] { return unlinkat(parent_fd, done_name, AT_REMOVEDIR); }) == 0) {
        if (levels.size() == 1) return RemoveResult::kRemoved;
      } else if (errno == ENOTEMPTY || errno == EEXIST) {
        // Written to since it was listed: it is met again below. Unless
        // nothing at all was listed in it, which no retry would change.
        if (!listed_any) {
          errno = ENOTEMPTY;
          return RemoveResult::kFailed;
        }
      } else if (errno != ENOENT && errno != ENOTDIR) {
        return RemoveResult::kFailed;
      }
      if (levels.size() == 1) current.reset();  // dir_fd itself is never listed
      listed_any = false;
      continue;
    }

    const char* entry_name = entry->d_name;
    if (strcmp(entry_name, ".") == 0 || strcmp(entry_name, "..") == 0) continue;
    listed_any = true;
    DirectoryStream child;
    switch (remove_or_enter(fd, levels.back().device, entry_name, &st, &child)) {
      case Step::kGone: continue;
      case Step::kEntered: break;
      case Step::kChanged:  // list afresh
        rewinddir(current.get());
        listed_any = false;
        continue;
      case Step::kMoved: return RemoveResult::kMoved;
      case Step::kFailed: return RemoveResult::kFailed;
    }
    levels.push_back({entry_name, st.st_dev, st.st_ino});
    current = std::move(child);
    listed_any = false;
  }
}

}  // namespace

RemoveResult remove_tree(int dir_fd, const std::string& name) noexcept {
  if (!is_one_entry(name)) {
    errno = EINVAL;
    return RemoveResult::kFailed;
  }
  try {
    return remove_entry(dir_fd, name.c_str());
  } catch (const std::bad_alloc&) {
    errno = ENOMEM;
    return RemoveResult::kFailed;
  }
}

}  // namespace ostrel_wifi::platform
