#include "floors.h"

#include <fcntl.h>
#include <openssl/sha.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace floors {
namespace {

constexpr char kConfigInfoFile[] = "ostrel_wifi_firmware_config_info.pb";

ssize_t read_retrying(int fd, void* buffer, size_t size) {
  ssize_t n;
  do {
    n = read(fd, buffer, size);
  } while (n == -1 && errno == EINTR);
  return n;
}

// An open that the contract asks for: it never waits (a FIFO) and takes
// regular files only, so one fstat more than a plain open.
int open_regular(const char* path, int flags) {
  const int fd = open(path, flags | O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat st;
  if (fd != -1 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

// The SHA1_* calls that the library makes, deprecated in OpenSSL 3.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
std::string sha1_hex(const std::string& path, size_t read_size) {
  if (read_size > kLargeRead) abort();
  const int fd = open_regular(path.c_str(), 0);
  if (fd == -1) return "";
  // Page-aligned, so that the kernel's copy into it is never slowed by
  // where the buffer happens to start: a floor must not vary with that.
  alignas(4096) static unsigned char buffer[kLargeRead];
  SHA_CTX ctx;
  SHA1_Init(&ctx);
  ssize_t n;
  while ((n = read_retrying(fd, buffer, read_size)) > 0) {
    SHA1_Update(&ctx, buffer, static_cast<size_t>(n));
  }
  close(fd);
  if (n == -1) return "";
  unsigned char digest[SHA_DIGEST_LENGTH];
  SHA1_Final(digest, &ctx);

  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text(2 * SHA_DIGEST_LENGTH, '\0');
  for (size_t i = 0; i < SHA_DIGEST_LENGTH; ++i) {
    text[2 * i] = kDigits[digest[i] >> 4];
    text[2 * i + 1] = kDigits[digest[i] & 0x0F];
  }
  return text;
}
#pragma GCC diagnostic pop

FirmwareConfigInfo read_and_parse(const std::string& path) {
  const int fd = open_regular(path.c_str(), O_NOFOLLOW);
  if (fd == -1) abort();
  char buffer[kLargeRead];
  std::string content;
  ssize_t n;
  while ((n = read_retrying(fd, buffer, sizeof buffer)) > 0) content.append(buffer, n);
  close(fd);
  FirmwareConfigInfo info;
  if (n == -1 || !info.ParseFromString(content)) abort();
  return info;
}

bool verify_set(const std::string& dir, size_t read_size) {
  const FirmwareConfigInfo info = read_and_parse(dir + kConfigInfoFile);
  if (info.config_files_size() == 0) return false;
  for (const ConfigFile& file : info.config_files()) {
    if (sha1_hex(dir + file.file_name(), read_size) != file.sha1_checksum()) return false;
  }
  return true;
}

}  // namespace floors
