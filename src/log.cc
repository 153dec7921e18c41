#include "log.h"

#include <cstdarg>

#include "ostrel_wifi_firmware_config.h"
#include "platform/log.h"
#include "platform/syslog.h"

namespace wifi_config {

void log_error(const char* format, ...) {
  va_list args;
  va_start(args, format);
  platform::log_vprint(platform::kLogError, kLogTag, format, args);
  va_end(args);
}

void log_debug(const char* format, ...) {
  va_list args;
  va_start(args, format);
  platform::log_vprint(platform::kLogDebug, kLogTag, format, args);
  va_end(args);
}

}  // namespace wifi_config

extern "C" OSTREL_WIFI_EXPORT void set_ostrel_wifi_log_sink(ostrel_wifi_log_sink sink) {
  platform::set_log_sink(sink);
}

extern "C" OSTREL_WIFI_EXPORT void ostrel_wifi_syslog_sink(int priority, const char* tag,
                                                           const char* message) {
  platform::write_syslog_line(priority, tag, message);
}
