#include "platform/directory.h"

#include <dirent.h>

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

}  // namespace

bool list_directory(const std::string& path, std::vector<std::string>* names) {
  names->clear();
  // opendir opens close-on-exec and without blocking, and only a directory.
  const std::unique_ptr<DIR, CloseDir> dir(opendir(path.c_str()));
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

}  // namespace ostrel_wifi::platform
