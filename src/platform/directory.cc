/*
 * Lists a directory's entry names, by path or from a descriptor already held. Both ways clear the
 * caller's vector, get an owning stream and let read_names() append to it, so a failure part way
 * leaves the names read so far. The stream closes on return without disturbing errno, which still
 * tells what failed.
 */
#include "platform/directory.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/retry.h"

namespace ostrel_wifi::platform {

void CloseDir::operator()(DIR* dir) const {
  const int saved_errno = errno;
  closedir(dir);
  errno = saved_errno;
}

DirectoryStream stream_of(int fd) {
  DirectoryStream dir(fdopendir(fd));
  if (!dir) {
    const int saved_errno = errno;
    close(fd);
    errno = saved_errno;
  }
  return dir;
}

bool read_names(DIR* dir, std::vector<std::string>* names) {
  for (;;) {
    // readdir returns null both at the end and on an error; only errno, cleared before each call,
    // tells them apart.
    errno = 0;
    const dirent* entry = readdir(dir);
    if (entry == nullptr) return errno == 0;
    if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) {
      names->emplace_back(entry->d_name);
    }
  }
}

bool list_directory(const std::string& path, std::vector<std::string>* names) {
  names->clear();
  // opendir opens close-on-exec and without blocking, and only a directory.
  const DirectoryStream dir(opendir(path.c_str()));
  return dir && read_names(dir.get(), names);
}

bool list_directory_at(int dir_fd, std::vector<std::string>* names) {
  names->clear();
  const int fd = retry_on_eintr(
      [&] { return openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK); });
  if (fd == -1) return false;
  const DirectoryStream dir = stream_of(fd);
  return dir && read_names(dir.get(), names);
}

}  // namespace ostrel_wifi::platform
