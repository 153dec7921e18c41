#include "platform/root.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "platform/file_names.h"
#include "platform/open_beneath.h"
#include "platform/retry.h"

namespace ostrel_wifi::platform {
namespace {

constexpr int kHoldFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
constexpr int kOpenat2Attempts = 1000;

int hold_with_openat2(int root_fd, const char* path) {
  open_how how;
  memset(&how, 0, sizeof how);
  how.flags = kHoldFlags;
  // /proc's links to open files would lead anywhere.
  how.resolve = RESOLVE_IN_ROOT | RESOLVE_NO_MAGICLINKS;
  // EAGAIN: a rename or mount anywhere on the system while a ".." was
  // resolved, which the kernel cannot tell from an escape; it asks for
  // another try. Bounded, so that a busy system fails the open rather
  // than hang it.
  int fd = -1;
  for (int attempt = 0; attempt < kOpenat2Attempts; ++attempt) {
    fd = retry_on_eintr(
        [&] { return static_cast<int>(syscall(SYS_openat2, root_fd, path, &how, sizeof how)); });
    if (fd != -1 || errno != EAGAIN) break;
  }
  return fd;
}

// One component of the walk. O_PATH | O_NOFOLLOW would hold a symbolic link
// itself; with O_DIRECTORY it fails with ENOTDIR, reported as ELOOP, as
// openat2 would report a link it may not follow.
int hold_component(int dir_fd, const std::string& component) {
  const int fd =
      retry_on_eintr([&] { return openat(dir_fd, component.c_str(), kHoldFlags | O_NOFOLLOW); });
  struct stat st;
  if (fd == -1 && errno == ENOTDIR &&
      fstatat(dir_fd, component.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
    errno = ELOOP;
  }
  return fd;
}

// For kernels without openat2: each component held below the one before,
// without following a link; each directory held only until the next is.
int hold_with_walk(int root_fd, const char* path) {
  std::optional<UniqueFd> held;
  for (const char* component = path;;) {
    const char* end = strchrnul(component, '/');
    const std::string part(component, end);
    const int current = held ? held->get() : root_fd;
    const bool last = *end == '\0';
    if (!part.empty() && part != ".") {
      const int next = hold_component(current, part);
      if (last || next == -1) return next;
      held.emplace(next);
    } else if (last) {
      return retry_on_eintr([&] { return openat(current, ".", kHoldFlags); });
    }
    component = end + 1;
  }
}

int hold(const HeldDirectory* root, const std::string& dir) {
  if (root == nullptr) return hold_directory(dir.c_str());
  if (root->fd() == -1) {
    errno = root->error();
    return -1;
  }
  return hold_directory_in_root(root->fd(), dir.c_str());
}

}  // namespace

int hold_directory_in_root(int root_fd, const char* path) {
  if (leaves_directory(path)) {
    errno = EXDEV;
    return -1;
  }
  if (*path == '\0') path = ".";  // openat2 has no empty name
  const int fd = hold_with_openat2(root_fd, path);
  if (fd == -1 && errno == ENOSYS) return hold_with_walk(root_fd, path);
  return fd;
}

int open_directory_in_root(int root_fd, const char* path) {
  const UniqueFd held(hold_directory_in_root(root_fd, path));
  if (held.get() == -1) return -1;
  return retry_on_eintr(
      [&] { return openat(held.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
}

int open_directory_below(const HeldDirectory* root, const std::string& dir) {
  if (root == nullptr) return open_directory(dir.c_str());
  if (root->fd() == -1) {
    errno = root->error();
    return -1;
  }
  return open_directory_in_root(root->fd(), dir.c_str());
}

HeldDirectory::HeldDirectory(const HeldDirectory* root, const std::string& dir)
    : fd_(hold(root, dir)), error_(fd_.get() == -1 ? errno : 0) {}

}  // namespace ostrel_wifi::platform
