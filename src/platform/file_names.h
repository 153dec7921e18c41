// Checks on file names that come from outside input (a config-info file's
// list, a command line).
#pragma once

namespace ostrel_wifi::platform {

// Whether name has a ".." component, which could reach a file outside the
// directory that the name is joined to. Other names stay below it: a
// leading "/" only doubles the directory's own slash.
bool leaves_directory(const char* name);

}  // namespace ostrel_wifi::platform
