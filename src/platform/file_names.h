// Checks on file names that come from outside input (a config-info file's
// list, a command line).
#pragma once

#include <string>

namespace ostrel_wifi::platform {

// Whether name has a ".." component, which could reach a file outside the
// directory that the name is joined to. Other names stay below it: a
// leading "/" only doubles the directory's own slash.
bool leaves_directory(const char* name);

// name without its empty and "." components ("/a//./b" is "a/b"): the one
// spelling of a name that a set lists and installs a file under.
std::string plain_form(const std::string& name);

}  // namespace ostrel_wifi::platform
