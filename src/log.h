// The library's log lines, all under its one tag.
#pragma once

namespace ostrel_wifi {

inline constexpr char kLogTag[] = "WiFiFirmwareConfigLib";

void log_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
void log_debug(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace ostrel_wifi
