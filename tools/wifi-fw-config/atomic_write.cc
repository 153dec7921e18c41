#include "atomic_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace atomic_write {
namespace {

std::string failure(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + strerror(errno);
}

std::string parent_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool write_all(int fd, const std::string& bytes) {
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n == -1 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::string replace_file(const std::string& path, const std::string& bytes) {
  std::string temp = path + ".tmp-XXXXXX";
  const int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd == -1) return failure("cannot create a temporary file beside", path);

  // mkostemp makes the file private; a config-info file is readable by all
  // that the umask allows, like any file the tool would create.
  const mode_t mask = umask(0);
  umask(mask);
  std::string error;
  if (fchmod(fd, 0666 & ~mask) != 0 || !write_all(fd, bytes) || fsync(fd) != 0) {
    error = failure("cannot write", temp);
  }
  if (close(fd) != 0 && error.empty()) error = failure("cannot write", temp);
  if (error.empty() && rename(temp.c_str(), path.c_str()) != 0) {
    error = failure("cannot replace", path);
  }
  if (!error.empty()) {
    unlink(temp.c_str());
    return error;
  }

  // The rename itself is durable only once the directory is flushed.
  const int dir = open(parent_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir != -1) {
    fsync(dir);
    close(dir);
  }
  return std::string();
}

}  // namespace atomic_write
