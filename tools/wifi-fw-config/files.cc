#include "files.h"

#include <cerrno>
#include <cstring>

#include "platform/file.h"
#include "platform/unique_fd.h"

namespace files {

std::string why_unreadable(const std::string& path) {
  // The library's own open: the answer cannot differ from its read.
  const platform::UniqueFd fd(platform::open_for_reading(path.c_str(), /*follow_symlinks=*/true));
  if (fd.get() != -1) return std::string();
  // EINVAL is open_for_reading's refusal of a FIFO or device, ENXIO a socket.
  if (errno == EINVAL || errno == ENXIO) return "Not a regular file";
  return strerror(errno);
}

}  // namespace files
