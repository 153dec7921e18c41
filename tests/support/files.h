// Files for the tests: temporary trees, independent checksums and the
// count of open descriptors.
#pragma once

#include <string>

namespace test_support {

// A fresh directory under the system's temporary directory, removed with
// everything in it when the value goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The directory, ending in "/".
  const std::string& path() const { return path_; }
  // path() followed by name.
  std::string operator/(const std::string& name) const { return path_ + name; }

 private:
  std::string path_;
};

// Writes bytes to path, creating missing parent directories.
void write_file(const std::string& path, const std::string& bytes);

// The SHA-1 of a file as computed by the system's sha1sum, independent of
// the library.
std::string sha1sum_of(const std::string& path);
// ... and its SHA-256 by sha256sum.
std::string sha256sum_of(const std::string& path);

// The whole file at path.
std::string read_file(const std::string& path);

// Every byte of the file open on fd, read with pread, so that the
// descriptor's offset stays as it was.
std::string bytes_at(int fd);

// The number of open descriptors of this process.
int open_descriptor_count();

}  // namespace test_support
