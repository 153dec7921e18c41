// Bytes of a private key, and the read of a private key file, that leave no
// copy behind.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace wifi_fw_config {

// One allocation of a fixed size, never grown or copied, wiped
// (sodium_memzero) when it goes.
class Secret {
 public:
  explicit Secret(size_t size);
  ~Secret();
  Secret(Secret&& other) noexcept;
  Secret& operator=(Secret&&) = delete;
  Secret(const Secret&) = delete;
  Secret& operator=(const Secret&) = delete;

  unsigned char* data() { return bytes_.get(); }
  const unsigned char* data() const { return bytes_.get(); }
  size_t size() const { return size_; }
  std::string_view text() const {
    return std::string_view(reinterpret_cast<const char*>(bytes_.get()), size_);
  }
  // Forgets the bytes past size (wiped when the whole goes); size must not
  // grow.
  void shrink(size_t size) { size_ = size; }

 private:
  std::unique_ptr<unsigned char[]> bytes_;
  size_t capacity_, size_;
};

// Wipes a string that held secret bytes, all of its allocation.
void wipe(std::string* bytes);

// The whole regular file at path (a symbolic link followed), at most
// max_size bytes, read straight into one Secret: no other buffer holds any
// of it. Nothing, with *why ("<path>: <strerror>"), when it cannot be read
// or is larger.
std::optional<Secret> read_secret_file(const std::string& path, size_t max_size, std::string* why);

}  // namespace wifi_fw_config
