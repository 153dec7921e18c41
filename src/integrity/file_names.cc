/*
 * Scans a name one slash-separated component at a time for one that is exactly two dots.
 */
#include "integrity/file_names.h"

namespace wifi_config {

bool leaves_directory(const char* name) {
  for (const char* component = name;;) {
    const char* end = component;
    while (*end != '\0' && *end != '/') ++end;
    // The length test lets names such as "..a" and "..." pass.
    if (end - component == 2 && component[0] == '.' && component[1] == '.') return true;
    if (*end == '\0') return false;
    component = end + 1;
  }
}

}  // namespace wifi_config
