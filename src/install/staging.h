// Writing a set's files into a new directory so that, once this returns,
// all of it is on storage: each file whole and flushed, each directory
// flushed after its entries, the deepest first, the new directory last.
#pragma once

#include <sys/types.h>

#include <cstddef>

#include <string>
#include <vector>

#include "install/failure.h"

namespace ostrel_wifi::install {

// A file to write: its name below the new directory ("/"s separate
// subdirectories, leading ones are ignored) and its bytes, which stay
// valid while it is written.
struct File {
  std::string name;
  const unsigned char* data;
  size_t size;
};

// The owner, group and mode that the new directory takes.
struct TopAttributes {
  bool set_owner = false;  // false: the installer's own
  uid_t uid = 0;
  gid_t gid = 0;
  mode_t mode = 0755;
};

// Writes files (mode 0644; subdirectories 0755) into the empty directory
// top_fd, shown as top in lines, then gives it attributes and flushes it.
Status write_files(int top_fd, const std::string& top, const std::vector<File>& files,
                   const TopAttributes& attributes);

}  // namespace ostrel_wifi::install
