#include "floors.h"

#include <fcntl.h>
#include <openssl/sha.h>
#include <unistd.h>

#include <cstdlib>

namespace floors {
namespace {

constexpr size_t kLargeRead = 64 * 1024;

int open_or_die(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd == -1) abort();
  return fd;
}

}  // namespace

std::string read_whole(const std::string& path) {
  const int fd = open_or_die(path);
  static thread_local char buffer[kLargeRead];
  std::string content;
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) content.append(buffer, n);
  close(fd);
  return content;
}

FirmwareConfigInfo read_and_parse(const std::string& path) {
  FirmwareConfigInfo info;
  if (!info.ParseFromString(read_whole(path))) abort();
  return info;
}

// The same SHA-1 calls as the library, deprecated in OpenSSL 3.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
std::string sha1_of_file(const std::string& path) {
  const int fd = open_or_die(path);
  static thread_local unsigned char buffer[kLargeRead];
  SHA_CTX ctx;
  SHA1_Init(&ctx);
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) SHA1_Update(&ctx, buffer, n);
  close(fd);
  unsigned char digest[SHA_DIGEST_LENGTH];
  SHA1_Final(digest, &ctx);
  return hex_string(digest, sizeof digest);
}
#pragma GCC diagnostic pop

}  // namespace floors
