// The one tag of the library's log lines, which the tool also writes when it
// shows a line that the library handed over in a report.
#pragma once

namespace ostrel_wifi {

inline constexpr char kLogTag[] = "WiFiFirmwareConfigLib";

}  // namespace ostrel_wifi
