// Calling the system again when a signal interrupted it.
#pragma once

#include <cerrno>

namespace ostrel_wifi::platform {

// Runs call until it returns anything but -1 with errno EINTR; its last
// result, errno as that call left it.
template <typename Call>
auto retry_on_eintr(Call call) {
  decltype(call()) result;
  do {
    result = call();
  } while (result == -1 && errno == EINTR);
  return result;
}

}  // namespace ostrel_wifi::platform
