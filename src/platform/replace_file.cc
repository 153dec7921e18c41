#include "platform/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/unique_fd.h"

namespace ostrel_wifi::platform {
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

std::string base_of(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// Why path is no file to replace, or an empty string. *mode is set to the
// mode the new file gets.
std::string refusal(const std::string& path, mode_t* mode) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) {
    // A name ending in "/" can only be a directory, and never a new file.
    if (errno != ENOENT || path.empty() || path.back() == '/') {
      return failure("cannot replace", path);
    }
    const mode_t mask = umask(0);
    umask(mask);
    *mode = 0666 & ~mask;
    return std::string();
  }
  if (S_ISDIR(st.st_mode)) return "cannot replace " + path + ": Is a directory";
  if (S_ISLNK(st.st_mode)) return "cannot replace " + path + ": Is a symbolic link";
  if (!S_ISREG(st.st_mode)) return "cannot replace " + path + ": Not a regular file";
  *mode = st.st_mode & 0777;
  return std::string();
}

// Creates a file named prefix and eight hex digits in dir, open for
// writing; the name in *name. Returns the descriptor or -1.
int create_temporary(int dir, const std::string& prefix, std::string* name) {
  static std::atomic<unsigned> counter{0};
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  unsigned seed =
      static_cast<unsigned>(getpid()) * 2654435761u ^ static_cast<unsigned>(now.tv_nsec);
  for (int attempt = 0; attempt < 100; ++attempt) {
    char digits[16];
    snprintf(digits, sizeof digits, "%08x", seed + ++counter * 40503u);
    *name = prefix + digits;
    const int fd = openat(dir, name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd != -1 || errno != EEXIST) return fd;
  }
  return -1;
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

std::string temporary_prefix(const std::string& name) { return name + ".tmp-"; }

std::string replace_file(const std::string& path, const std::string& bytes) {
  mode_t mode = 0;
  if (const std::string why = refusal(path, &mode); !why.empty()) return why;

  // Names relative to the directory: the temporary name is short, and
  // fits wherever the file's own name does.
  const std::string parent = parent_of(path), base = base_of(path);
  const UniqueFd dir(open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() == -1) return failure("cannot create a temporary file beside", path);
  std::string temp;
  const UniqueFd fd(create_temporary(dir.get(), ".tmp-", &temp));
  if (fd.get() == -1) return failure("cannot create a temporary file beside", path);

  std::string error;
  if (fchmod(fd.get(), mode) != 0 || !write_all(fd.get(), bytes) || fsync(fd.get()) != 0) {
    error = failure("cannot write", parent + "/" + temp);
  } else if (renameat(dir.get(), temp.c_str(), dir.get(), base.c_str()) != 0) {
    error = failure("cannot replace", path);
  }
  if (!error.empty()) {
    unlinkat(dir.get(), temp.c_str(), 0);
    return error;
  }
  // The rename itself is durable only once the directory is flushed.
  fsync(dir.get());
  return std::string();
}

bool replace_file_durably(int dir_fd, const char* name, const std::string& bytes, mode_t mode) {
  std::string temp;
  const UniqueFd fd(create_temporary(dir_fd, temporary_prefix(name), &temp));
  if (fd.get() == -1) return false;
  if (fchmod(fd.get(), mode) != 0 || !write_all(fd.get(), bytes) || fsync(fd.get()) != 0 ||
      renameat(dir_fd, temp.c_str(), dir_fd, name) != 0) {
    const int error = errno;
    unlinkat(dir_fd, temp.c_str(), 0);
    errno = error;
    return false;
  }
  return fsync(dir_fd) == 0;
}

}  // namespace ostrel_wifi::platform
