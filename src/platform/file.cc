#include "platform/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/unique_fd.h"

namespace platform {

int open_for_reading(const char* path, bool follow_symlinks) {
  const int flags = O_RDONLY | O_CLOEXEC | (follow_symlinks ? 0 : O_NOFOLLOW);
  int fd;
  do {
    fd = open(path, flags);
  } while (fd == -1 && errno == EINTR);
  return fd;
}

ssize_t read_some(int fd, void* buffer, size_t size) {
  ssize_t n;
  do {
    n = read(fd, buffer, size);
  } while (n == -1 && errno == EINTR);
  return n;
}

bool ReadFileToString(const std::string& path, std::string* content, bool follow_symlinks) {
  content->clear();
  UniqueFd fd(open_for_reading(path.c_str(), follow_symlinks));
  if (fd.get() == -1) return false;

  // The size is only a hint for one allocation: the file may change while
  // it is read, so the loop reads to the end whatever fstat said.
  struct stat st;
  if (fstat(fd.get(), &st) == 0 && st.st_size > 0) {
    content->reserve(static_cast<size_t>(st.st_size));
  }

  char buffer[4096];
  for (;;) {
    const ssize_t n = read_some(fd.get(), buffer, sizeof buffer);
    if (n == -1) return false;
    if (n == 0) return true;
    content->append(buffer, static_cast<size_t>(n));
  }
}

}  // namespace platform
