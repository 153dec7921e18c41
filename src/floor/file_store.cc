#include "floor/file_store.h"

#include <cerrno>
#include <string>

#include "common/floor_format.h"
#include "common/small_files.h"
#include "platform/replace_file.h"
#include "platform/unique_fd.h"

namespace ostrel_wifi::floor {
namespace {

// path split into its directory (ending in "/", "." for none) and its name.
void split(const std::string& path, std::string* dir, std::string* name) {
  const size_t slash = path.rfind('/');
  *dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  *name = path.substr(slash + 1);
}

}  // namespace

int read_record_file(const platform::HeldDirectory* root, const std::string& path,
                     ostrel_wifi_floor_record* record) {
  std::string dir, name, bytes;
  split(path, &dir, &name);
  const platform::UniqueFd dir_fd(platform::open_directory_below(root, dir));
  if (dir_fd.get() == -1 || !common::read_floor_record_file(dir_fd.get(), name.c_str(), &bytes)) {
    return errno == ENOENT ? OSTREL_WIFI_FLOOR_ABSENT : OSTREL_WIFI_FLOOR_FAILED;
  }
  if (!common::decode_floor_record(bytes, record)) {
    errno = EBADMSG;
    return OSTREL_WIFI_FLOOR_FAILED;
  }
  return OSTREL_WIFI_FLOOR_FOUND;
}

bool write_record_file(const platform::HeldDirectory* root, const std::string& path,
                       const ostrel_wifi_floor_record* record) {
  std::string dir, name;
  split(path, &dir, &name);
  const platform::UniqueFd dir_fd(platform::open_directory_below(root, dir));
  if (dir_fd.get() == -1) return false;
  return platform::replace_file_durably(dir_fd.get(), name.c_str(),
                                        common::encode_floor_record(*record), 0644);
}

}  // namespace ostrel_wifi::floor
