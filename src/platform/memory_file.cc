#include "platform/memory_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/file.h"

namespace ostrel_wifi::platform {

int create_memory_file(const char* name) {
  return memfd_create(name, MFD_CLOEXEC | MFD_ALLOW_SEALING);
}

bool write_all_at(int fd, const void* data, size_t size, size_t offset) {
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = pwrite(fd, bytes, size, static_cast<off_t>(offset));
    if (n == -1) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes += n;
    size -= static_cast<size_t>(n);
    offset += static_cast<size_t>(n);
  }
  return true;
}

bool seal_memory_file(int fd) {
  return fcntl(fd, F_ADD_SEALS, F_SEAL_WRITE | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) == 0;
}

int reopen_read_only(int fd) {
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  int reopened;
  do {
    reopened = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (reopened == -1 && errno == EINTR);
  return reopened;
}

}  // namespace ostrel_wifi::platform
