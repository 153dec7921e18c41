#include "platform/directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace ostrel_wifi::platform {
namespace {

struct CloseDir {
  void operator()(DIR* dir) const {
    const int saved_errno = errno;
    closedir(dir);
    errno = saved_errno;
  }
};

bool read_entries(DIR* opened, std::vector<std::string>* names) {
  const std::unique_ptr<DIR, CloseDir> dir(opened);
  if (!dir) return false;
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(dir.get());
    if (entry == nullptr) return errno == 0;
    if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) {
      names->emplace_back(entry->d_name);
    }
  }
}

}  // namespace

bool list_directory(const std::string& path, std::vector<std::string>* names) {
  names->clear();
  // opendir opens close-on-exec and without blocking, and only a directory.
  return read_entries(opendir(path.c_str()), names);
}

bool list_directory_at(int dir_fd, std::vector<std::string>* names) {
  names->clear();
  int fd;
  do {
    fd = openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
  } while (fd == -1 && errno == EINTR);
  if (fd == -1) return false;
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    const int error = errno;
    close(fd);
    errno = error;
    return false;
  }
  return read_entries(dir, names);
}

}  // namespace ostrel_wifi::platform
