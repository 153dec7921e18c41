/*
 * Derives the sibling path by text alone, without touching the filesystem.
 */
#include "common/previous_set.h"

namespace ostrel_wifi::common {

std::string previous_set_name(const std::string& name) { return "." + name + ".previous"; }

std::string previous_set_dir(const std::string& target) {
  std::string path = target;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const size_t slash = path.rfind('/');
  const std::string parent = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  // With no slash, npos + 1 wraps to 0, so "wifi" gives ".wifi.previous/".
  return parent + previous_set_name(path.substr(slash + 1)) + "/";
}

}  // namespace ostrel_wifi::common
