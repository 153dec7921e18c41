#include "install/failure.h"

#include <cerrno>
#include <cstring>
#include <utility>

namespace ostrel_wifi::install {
namespace {

int reason_of_errno(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
      return OSTREL_WIFI_INSTALL_NO_SPACE;
    case EROFS:
      return OSTREL_WIFI_INSTALL_READ_ONLY;
    case ENOMEM:
      return OSTREL_WIFI_INSTALL_NO_MEMORY;
    default:
      return OSTREL_WIFI_INSTALL_IO_ERROR;
  }
}

}  // namespace

Failure failed(int reason, std::string why) { return Failure{reason, std::move(why)}; }

Failure failed_storage(const std::string& what, const std::string& path) {
  const int error = errno;
  return Failure{reason_of_errno(error), what + " " + path + ": " + strerror(error)};
}

}  // namespace ostrel_wifi::install
