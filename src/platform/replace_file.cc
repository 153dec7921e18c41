#include "platform/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/unique_fd.h"

namespace platform {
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

// Writes and flushes the temporary file, then renames it over path.
std::string write_and_rename(const std::string& temp, int fd, const std::string& path,
                             const std::string& bytes) {
  // mkostemp makes the file private; give it the mode of any new file.
  const mode_t mask = umask(0);
  umask(mask);
  if (fchmod(fd, 0666 & ~mask) != 0 || !write_all(fd, bytes) || fsync(fd) != 0) {
    return failure("cannot write", temp);
  }
  if (rename(temp.c_str(), path.c_str()) != 0) return failure("cannot replace", path);
  return std::string();
}

}  // namespace

std::string replace_file(const std::string& path, const std::string& bytes) {
  std::string temp = path + ".tmp-XXXXXX";
  const UniqueFd fd(mkostemp(temp.data(), O_CLOEXEC));
  if (fd.get() == -1) return failure("cannot create a temporary file beside", path);

  const std::string error = write_and_rename(temp, fd.get(), path, bytes);
  if (!error.empty()) {
    unlink(temp.c_str());
    return error;
  }

  // The rename itself is durable only once the directory is flushed.
  const UniqueFd dir(open(parent_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() != -1) fsync(dir.get());
  return std::string();
}

}  // namespace platform
