#include "platform/file_names.h"

#include <cstring>

namespace ostrel_wifi::platform {

bool leaves_directory(const char* name) {
  for (const char* component = name;;) {
    const char* end = strchrnul(component, '/');
    if (end - component == 2 && component[0] == '.' && component[1] == '.') return true;
    if (*end == '\0') return false;
    component = end + 1;
  }
}

}  // namespace ostrel_wifi::platform
