#include "platform/switch_directory.h"

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>

namespace ostrel_wifi::platform {

bool exchange_entries(int dir_fd, const std::string& a, const std::string& b) {
  return renameat2(dir_fd, a.c_str(), dir_fd, b.c_str(), RENAME_EXCHANGE) == 0;
}

Switched switch_directory(int dir_fd, const std::string& incoming, const std::string& name,
                          const std::string& parked) {
  if (exchange_entries(dir_fd, incoming, name)) return Switched::kExchanged;
  if (errno != EINVAL) return Switched::kFailed;
  if (renameat(dir_fd, name.c_str(), dir_fd, parked.c_str()) != 0) return Switched::kFailed;
  if (renameat(dir_fd, incoming.c_str(), dir_fd, name.c_str()) == 0) return Switched::kParked;
  const int saved_errno = errno;
  renameat(dir_fd, parked.c_str(), dir_fd, name.c_str());
  errno = saved_errno;
  return Switched::kFailed;
}

}  // namespace ostrel_wifi::platform
