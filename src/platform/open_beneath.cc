#include "platform/open_beneath.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "platform/file.h"
#include "platform/file_names.h"
#include "platform/retry.h"
#include "platform/unique_fd.h"

namespace ostrel_wifi::platform {
namespace {

constexpr int kFileFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;

// The C library has no wrapper for openat2, hence the raw system call.
int open_with_openat2(int dir_fd, const char* name, uint64_t resolve, uint64_t flags = kFileFlags) {
  open_how how;
  memset(&how, 0, sizeof how);
  how.flags = flags;
  how.resolve = resolve;
  return retry_on_eintr(
      [&] { return static_cast<int>(syscall(SYS_openat2, dir_fd, name, &how, sizeof how)); });
}

// One component (a name without "/") of the walks, opened with flags and
// O_NOFOLLOW: a symbolic link fails with ELOOP, as openat2 says it, also
// where O_DIRECTORY or O_PATH would make the kernel say ENOTDIR.
int open_component(int dir_fd, const char* component, int flags) {
  const int fd = retry_on_eintr([&] { return openat(dir_fd, component, flags | O_NOFOLLOW); });
  struct stat st;
  if (fd == -1 && errno == ENOTDIR && fstatat(dir_fd, component, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISLNK(st.st_mode)) {
    errno = ELOOP;
  }
  return fd;
}

// For kernels without openat2: every component opened below the one before
// with O_NOFOLLOW, each directory held only until the next is open.
int open_with_walk(int dir_fd, const char* name) {
  std::optional<UniqueFd> held;
  for (const char* component = name;;) {
    const char* end = strchrnul(component, '/');
    const std::string part(component, end);
    const int current = held ? held->get() : dir_fd;
    if (*end == '\0') {
      // A trailing "/" names the directory itself, as it does for openat2;
      // the empty name names nothing.
      const char* last = part.empty() && component != name ? "." : part.c_str();
      return retry_on_eintr([&] { return openat(current, last, O_NOFOLLOW | kFileFlags); });
    }
    if (!part.empty() && part != ".") {
      const int next = open_component(current, part.c_str(), O_RDONLY | O_DIRECTORY | kFileFlags);
      if (next == -1) return -1;
      held.emplace(next);
    }
    component = end + 1;
  }
}

// The opens of open_beneath() and open_below(), which differ in what
// openat2 may resolve.
int open_regular_file_below(int dir_fd, const char* name, uint64_t resolve) {
  while (*name == '/') ++name;
  // openat2 would take a ".." that stays inside; the walk cannot tell, so
  // both refuse every one, and the answer is the same on every kernel.
  if (leaves_directory(name)) {
    errno = EXDEV;
    return -1;
  }
  int fd = open_with_openat2(dir_fd, name, resolve);
  if (fd == -1 && errno == ENOSYS) fd = open_with_walk(dir_fd, name);
  if (fd == -1 || is_regular_file(fd)) return fd;
  UniqueFd refused(fd);  // closes, and keeps is_regular_file's errno
  return -1;
}

}  // namespace

int open_directory(const char* path) {
  return retry_on_eintr([&] { return open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
}

int hold_directory(const char* path) {
  return retry_on_eintr([&] { return open(path, O_PATH | O_DIRECTORY | O_CLOEXEC); });
}

int open_directory_walk(int dir_fd, const char* path, int flags) {
  std::optional<UniqueFd> held;
  for (const char* component = path;;) {
    const char* end = strchrnul(component, '/');
    const std::string part(component, end);
    const int current = held ? held->get() : dir_fd;
    const bool last = *end == '\0';
    if (!part.empty() && part != ".") {
      const int next = open_component(current, part.c_str(), flags);
      if (last || next == -1) return next;
      held.emplace(next);
    } else if (last) {
      return retry_on_eintr([&] { return openat(current, ".", flags); });
    }
    component = end + 1;
  }
}

int open_beneath(int dir_fd, const char* name) {
  return open_regular_file_below(dir_fd, name, RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS);
}

int open_below(int dir_fd, const char* name) {
  return open_regular_file_below(dir_fd, name, RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS);
}

int open_directory_beneath(int dir_fd, const char* name) {
  while (*name == '/') ++name;
  if (leaves_directory(name)) {
    errno = EXDEV;
    return -1;
  }
  if (*name == '\0') name = ".";
  const int fd = open_with_openat2(dir_fd, name, RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS,
                                   O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd != -1 || errno != ENOSYS) return fd;
  return open_directory_walk(dir_fd, name, O_RDONLY | O_DIRECTORY | kFileFlags);
}

}  // namespace ostrel_wifi::platform
