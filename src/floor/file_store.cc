#include "floor/file_store.h"

#include <fcntl.h>

#include <cerrno>
#include <string>

#include "common/floor_format.h"
#include "common/small_files.h"
#include "platform/open_beneath.h"
#include "platform/replace_file.h"
#include "platform/unique_fd.h"

namespace ostrel_wifi::floor {

int read_record_file(void*, const char* name, ostrel_wifi_floor_record* record) {
  std::string bytes;
  if (!common::read_floor_record_file(AT_FDCWD, name, &bytes)) {
    return errno == ENOENT ? OSTREL_WIFI_FLOOR_ABSENT : OSTREL_WIFI_FLOOR_FAILED;
  }
  if (!common::decode_floor_record(bytes, record)) {
    errno = EBADMSG;
    return OSTREL_WIFI_FLOOR_FAILED;
  }
  return OSTREL_WIFI_FLOOR_FOUND;
}

bool write_record_file(void*, const char* name, const ostrel_wifi_floor_record* record) {
  const std::string path = name;
  const size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const platform::UniqueFd dir_fd(platform::open_directory(dir.c_str()));
  if (dir_fd.get() == -1) return false;
  return platform::replace_file_durably(dir_fd.get(), path.substr(slash + 1).c_str(),
                                        common::encode_floor_record(*record), 0644);
}

}  // namespace ostrel_wifi::floor
