// Checks on the file names that a config-info file lists.
#pragma once

namespace wifi_config {

// Whether name has a ".." component, which could reach a file outside the
// directory that the name is joined to. Other names stay below it: a
// leading "/" only doubles the directory's own slash.
bool leaves_directory(const char* name);

}  // namespace wifi_config
