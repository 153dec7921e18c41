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

// dir opened by plain where there is no root, and by in_root below one; a
// root that could not be held fails as it failed.
int open_in(const HeldDirectory* root, const std::string& dir, int (*plain)(const char*),
            int (*in_root)(int, const char*)) {
  if (root == nullptr) return plain(dir.c_str());
  if (root->fd() == -1) {
    errno = root->error();
    return -1;
  }
  return in_root(root->fd(), dir.c_str());
}

}  // namespace

int hold_directory_in_root(int root_fd, const char* path) {
  if (leaves_directory(path)) {
    errno = EXDEV;
    return -1;
  }
  if (*path == '\0') path = ".";  // openat2 has no empty name
  const int fd = hold_with_openat2(root_fd, path);
  if (fd == -1 && errno == ENOSYS) return open_directory_walk(root_fd, path, kHoldFlags);
  return fd;
}

namespace {

// hold_directory_in_root(), opened read-only instead of O_PATH: for
// listing, locking and making entries in it.
int open_directory_in_root(int root_fd, const char* path) {
  const UniqueFd held(hold_directory_in_root(root_fd, path));
  if (held.get() == -1) return -1;
  return retry_on_eintr(
      [&] { return openat(held.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
}

}  // namespace

int open_directory_below(const HeldDirectory* root, const std::string& dir) {
  return open_in(root, dir, open_directory, open_directory_in_root);
}

HeldDirectory::HeldDirectory(const HeldDirectory* root, const std::string& dir)
    : fd_(open_in(root, dir, hold_directory, hold_directory_in_root)),
      error_(fd_.get() == -1 ? errno : 0) {}

}  // namespace ostrel_wifi::platform
