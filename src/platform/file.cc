#include "platform/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/retry.h"
#include "platform/unique_fd.h"

namespace ostrel_wifi::platform {

bool is_regular_file(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return false;
  if (S_ISREG(st.st_mode)) return true;
  errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
  return false;
}

int open_for_reading_at(int dir_fd, const char* name, bool follow_symlinks) {
  // O_NONBLOCK makes the open of a FIFO return at once instead of waiting
  // for a writer; the file is refused right after, so no read ever sees
  // the flag.
  const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | (follow_symlinks ? 0 : O_NOFOLLOW);
  const int fd = retry_on_eintr([&] { return openat(dir_fd, name, flags); });
  if (fd == -1 || is_regular_file(fd)) return fd;
  UniqueFd refused(fd);  // closes, and keeps is_regular_file's errno
  return -1;
}

int open_for_reading(const char* path, bool follow_symlinks) {
  return open_for_reading_at(AT_FDCWD, path, follow_symlinks);
}

bool exists(const char* path) {
  struct stat st;
  return lstat(path, &st) == 0;
}

ssize_t read_some(int fd, void* buffer, size_t size) {
  return retry_on_eintr([&] { return read(fd, buffer, size); });
}

std::string descriptor_path(int fd) { return "/dev/fd/" + std::to_string(fd); }

bool ReadFileToString(const std::string& path, std::string* content, bool follow_symlinks,
                      size_t max_size) {
  content->clear();
  UniqueFd fd(open_for_reading(path.c_str(), follow_symlinks));
  if (fd.get() == -1) return false;
  return read_whole(fd.get(), content, max_size);
}

bool read_whole(int fd, std::string* content, size_t max_size) {
  content->clear();
  // The size refuses an oversized file before anything is allocated, and
  // sizes the one allocation; the loop still reads to the end whatever
  // fstat said, since the file may change while it is read.
  struct stat st;
  if (fstat(fd, &st) != 0) return false;
  if (static_cast<unsigned long long>(st.st_size) > max_size) {
    errno = EFBIG;
    return false;
  }
  if (st.st_size > 0) content->reserve(static_cast<size_t>(st.st_size));

  char buffer[4096];
  for (;;) {
    const ssize_t n = read_some(fd, buffer, sizeof buffer);
    if (n == -1) return false;
    if (n == 0) return true;
    if (static_cast<size_t>(n) > max_size - content->size()) {
      errno = EFBIG;
      return false;
    }
    content->append(buffer, static_cast<size_t>(n));
  }
}

namespace {

// Up to size bytes of fd from offset, fewer only at its end; -1 on failure.
ssize_t read_fully_at(int fd, char* buffer, size_t size, off_t offset) {
  size_t got = 0;
  while (got < size) {
    const ssize_t n = pread(fd, buffer + got, size - got, offset + static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(got);
}

}  // namespace

std::optional<bool> same_content(int fd, const void* data, size_t size) {
  constexpr size_t kChunk = 65536;
  const std::unique_ptr<char[]> chunk(new char[kChunk]);
  const char* bytes = static_cast<const char*>(data);
  for (size_t offset = 0;;) {
    const ssize_t n = read_fully_at(fd, chunk.get(), kChunk, static_cast<off_t>(offset));
    if (n < 0) return std::nullopt;
    const size_t got = static_cast<size_t>(n);
    const size_t want = std::min(kChunk, size - offset);
    if (got != want || memcmp(chunk.get(), bytes + offset, got) != 0) {
      return false;
    }
    offset += got;
    // A short chunk is the file's end; a full one that ends the bytes is
    // followed by one more read, which must find nothing.
    if (got < kChunk) return true;
  }
}

}  // namespace ostrel_wifi::platform
