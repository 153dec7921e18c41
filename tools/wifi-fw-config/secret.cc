/*
 * Keeps key bytes in one heap buffer that is zeroed over its full capacity when its owner goes,
 * and reads a file straight into such a buffer.
 */
#include "secret.h"

#include <sodium.h>

#include <cerrno>
#include <cstring>

#include "files.h"
#include "layers.h"
#include "platform/file.h"
#include "platform/unique_fd.h"

namespace wifi_fw_config {

Secret::Secret(size_t size) : bytes_(new unsigned char[size]()), capacity_(size), size_(size) {}

Secret::~Secret() {
  // A moved-from Secret holds no buffer, so only the last owner wipes.
  if (bytes_) sodium_memzero(bytes_.get(), capacity_);
}

Secret::Secret(Secret&& other) noexcept
    : bytes_(std::move(other.bytes_)), capacity_(other.capacity_), size_(other.size_) {
  other.capacity_ = other.size_ = 0;
}

void wipe(std::string* bytes) { sodium_memzero(&(*bytes)[0], bytes->capacity()); }

std::optional<Secret> read_secret_file(const std::string& path, size_t max_size, std::string* why) {
  const platform::UniqueFd fd(platform::open_for_reading(path.c_str(), /*follow_symlinks=*/true));
  if (fd.get() == -1) {
    *why = path + ": " + reason(errno);
    return std::nullopt;
  }
  // One byte more than allowed tells a file that is too large.
  Secret content(max_size + 1);
  size_t size = 0;
  // With max_size 4 the buffer has 5 bytes: a 4-byte file reaches its end with one byte unfilled
  // and is returned, while a 5-byte one fills the buffer, ends the loop and fails as too large.
  while (size < content.size()) {
    const ssize_t n = platform::read_some(fd.get(), content.data() + size, content.size() - size);
    if (n == -1) {
      *why = path + ": " + reason(errno);
      return std::nullopt;
    }
    if (n == 0) {
      content.shrink(size);
      return content;
    }
    size += static_cast<size_t>(n);
  }
  *why = path + ": " + strerror(EFBIG);
  return std::nullopt;
}

}  // namespace wifi_fw_config
