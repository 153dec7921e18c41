#include "install/failure.h"

#include <cerrno>
#include <cstring>
#include <utility>

namespace ostrel_wifi::install {
namespace {

int reason_of_errno(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT: return OSTREL_WIFI_INSTALL_NO_SPACE;
    case EROFS: return OSTREL_WIFI_INSTALL_READ_ONLY;
    case ENOMEM: return OSTREL_WIFI_INSTALL_NO_MEMORY;
    default: return OSTREL_WIFI_INSTALL_IO_ERROR;
  }
}

}  // namespace

Failure failed(int reason, std::string why) { return Failure{reason, std::move(why)}; }

Failure failed_storage(const std::string& what, const std::string& path) {
  const int error = errno;
  return Failure{reason_of_errno(error), what + " " + path + ": " + strerror(error)};
}

Failure failure_of_check(const CheckReport& report, const std::string& set, const char* after,
                         int refused) {
  switch (report.reason) {
    case OSTREL_WIFI_CHECK_ROLLBACK:
      return failed(OSTREL_WIFI_INSTALL_ROLLBACK, set + " is below the floor" + after);
    case OSTREL_WIFI_CHECK_FLOOR_UNREADABLE:
      return failed(OSTREL_WIFI_INSTALL_FLOOR_UNREADABLE, "the floor cannot be read");
    case OSTREL_WIFI_CHECK_NO_MEMORY:
      return failed(OSTREL_WIFI_INSTALL_NO_MEMORY, "memory ran out");
  }
  return failed(refused, set + " does not check" + after);
}

}  // namespace ostrel_wifi::install
