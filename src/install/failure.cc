#include "install/failure.h"

#include <cerrno>
#include <cstring>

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

Status failed_storage(const std::string& what, const std::string& path) {
  const int error = errno;
  return Status(reason_of_errno(error), what + " " + path + ": " + strerror(error));
}

Status failed_switch(const std::string& what, const std::string& path) {
  return Status(OSTREL_WIFI_INSTALL_CANNOT_SWITCH, failed_storage(what, path).message());
}

Status failure_of_check(const CheckReport& report, const std::string& set, const char* after,
                        int refused) {
  switch (report.reason) {
    case OSTREL_WIFI_CHECK_ROLLBACK:
      return Status(OSTREL_WIFI_INSTALL_ROLLBACK, set + " is below the floor" + after);
    case OSTREL_WIFI_CHECK_FLOOR_UNREADABLE:
      return Status(OSTREL_WIFI_INSTALL_FLOOR_UNREADABLE, "the floor cannot be read");
    case OSTREL_WIFI_CHECK_NO_MEMORY:
      return Status(OSTREL_WIFI_INSTALL_NO_MEMORY, "memory ran out");
  }
  return Status(refused, set + " does not check" + after);
}

}  // namespace ostrel_wifi::install
