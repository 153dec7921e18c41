// The host's system log, through syslog(3).
#pragma once

namespace ostrel_wifi::platform {

// Sends "<tag>: <message>", escaped as on standard error (log_text.h), as
// one syslog(3) message at the severity that priority maps to: 2 and 3
// LOG_DEBUG, 4 LOG_INFO, 5 LOG_WARNING, 6 LOG_ERR, 7 LOG_CRIT, anything
// else LOG_NOTICE. The identity and facility are the program's (openlog(3)),
// never set here. errno is never changed.
void write_syslog_line(int priority, const char* tag, const char* message) noexcept;

}  // namespace ostrel_wifi::platform
