#include "platform/syslog.h"

#include <syslog.h>

#include <cerrno>

#include "platform/log.h"
#include "platform/log_text.h"

namespace ostrel_wifi::platform {
namespace {

int syslog_severity(int priority) {
  switch (priority) {
    case kLogVerbose:
    case kLogDebug: return LOG_DEBUG;
    case kLogInfo: return LOG_INFO;
    case kLogWarn: return LOG_WARNING;
    case kLogError: return LOG_ERR;
    case kLogFatal: return LOG_CRIT;
    // Neither dropped as debug nor raised to an error.
    default: return LOG_NOTICE;
  }
}

}  // namespace

void write_syslog_line(int priority, const char* tag, const char* message) noexcept {
  const int saved_errno = errno;
  const LogText text(tag, message);
  // The text is data, never a format.
  syslog(syslog_severity(priority), "%s", text.data());
  errno = saved_errno;
}

}  // namespace ostrel_wifi::platform
