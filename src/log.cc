#include "log.h"

#include <cstdarg>

#include "ostrel_wifi_firmware_config.h"
#include "platform/log.h"
#include "platform/syslog.h"

namespace ostrel_wifi {

void log_error(const char* format, ...) {
  va_list args;
  va_start(args, format);
  ostrel_wifi::platform::log_vprint(ostrel_wifi::platform::kLogError, kLogTag, format, args);
  va_end(args);
}

void log_debug(const char* format, ...) {
  va_list args;
  va_start(args, format);
  ostrel_wifi::platform::log_vprint(ostrel_wifi::platform::kLogDebug, kLogTag, format, args);
  va_end(args);
}

}  // namespace ostrel_wifi

extern "C" OSTREL_WIFI_EXPORT void set_ostrel_wifi_log_sink(ostrel_wifi_log_sink sink) {
  ostrel_wifi::platform::set_log_sink(sink);
}

extern "C" OSTREL_WIFI_EXPORT void ostrel_wifi_syslog_sink(int priority, const char* tag,
                                                           const char* message) {
  ostrel_wifi::platform::write_syslog_line(priority, tag, message);
}
