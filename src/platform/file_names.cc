#include "platform/file_names.h"

#include <algorithm>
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

std::string plain_form(const std::string& name) {
  std::string plain;
  for (size_t start = 0; start <= name.size();) {
    const size_t end = std::min(name.find('/', start), name.size());
    const std::string component = name.substr(start, end - start);
    if (!component.empty() && component != ".") plain += (plain.empty() ? "" : "/") + component;
    start = end + 1;
  }
  return plain;
}

}  // namespace ostrel_wifi::platform
