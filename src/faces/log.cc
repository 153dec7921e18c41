// The log's entry points: the program's sink, the least priority written,
// and the syslog sink.

#include "platform/log.h"
#include "ostrel_wifi_firmware_config.h"
#include "platform/syslog.h"

extern "C" OSTREL_WIFI_EXPORT void set_ostrel_wifi_log_sink(ostrel_wifi_log_sink sink) {
  ostrel_wifi::platform::set_log_sink(sink);
}

extern "C" OSTREL_WIFI_EXPORT void set_ostrel_wifi_log_min_priority(int priority) {
  ostrel_wifi::platform::set_log_min_priority(priority);
}

extern "C" OSTREL_WIFI_EXPORT void ostrel_wifi_syslog_sink(int priority, const char* tag,
                                                           const char* message) {
  ostrel_wifi::platform::write_syslog_line(priority, tag, message);
}
