#include "platform/memory_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

#include "platform/retry.h"

namespace ostrel_wifi::platform {
namespace {

int create_memory_file(const char* name) {
  return memfd_create(name, MFD_CLOEXEC | MFD_ALLOW_SEALING);
}

// Writes size bytes at offset, repeating short writes and EINTR, without
// moving fd's own offset (which stays at the start, where readers begin).
bool write_all_at(int fd, const void* data, size_t size, size_t offset) {
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = pwrite(fd, bytes, size, static_cast<off_t>(offset));
    if (n == -1) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes += n;
    size -= static_cast<size_t>(n);
    offset += static_cast<size_t>(n);
  }
  return true;
}

bool seal_memory_file(int fd) {
  return fcntl(fd, F_ADD_SEALS, F_SEAL_WRITE | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) == 0;
}

}  // namespace

int sealed_copy(const char* name, const void* data, size_t size) {
  const int fd = create_memory_file(name);
  if (fd == -1) return -1;
  if (write_all_at(fd, data, size, 0) && seal_memory_file(fd)) return fd;
  UniqueFd failed(fd);  // closes, and keeps the failed step's errno
  return -1;
}

int reopen_read_only(int fd) {
  // No allocation: a caller may be out of memory.
  char path[32];
  snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  return retry_on_eintr([&] { return open(path, O_RDONLY | O_CLOEXEC); });
}

ReadOnlyMapping::~ReadOnlyMapping() {
  if (data_ != nullptr) munmap(data_, size_);
}

bool ReadOnlyMapping::map(int fd, size_t size) {
  if (size == 0) return true;
  void* data = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  if (data == MAP_FAILED) return false;
  data_ = data;
  size_ = size;
  return true;
}

const unsigned char* ReadOnlyMapping::data() const {
  static const unsigned char kNoBytes[1] = {0};
  return data_ != nullptr ? static_cast<const unsigned char*>(data_) : kNoBytes;
}

MemoryFileWriter::MemoryFileWriter() : buffer_(new unsigned char[kBufferSize]) {}

bool MemoryFileWriter::create(const char* name, size_t size) {
  // The holder first: a new-expression allocates before it evaluates its
  // initializer, so a failed allocation cannot lose the descriptor.
  fd_.reset(new UniqueFd(create_memory_file(name)));
  if (fd_->get() == -1) return false;
  if (size == 0) return true;
  return retry_on_eintr([&] { return ftruncate(fd_->get(), static_cast<off_t>(size)); }) == 0;
}

bool MemoryFileWriter::write_out() {
  if (!write_all_at(fd_->get(), buffer_.get(), buffered_, written_)) return false;
  written_ += buffered_;
  buffered_ = 0;
  return true;
}

unsigned char* MemoryFileWriter::room(size_t want) {
  if (kBufferSize - buffered_ < want && !write_out()) return nullptr;
  return buffer_.get() + buffered_;
}

std::unique_ptr<UniqueFd> MemoryFileWriter::finish() {
  if (!write_out() || !seal_memory_file(fd_->get())) return nullptr;
  return std::move(fd_);
}

}  // namespace ostrel_wifi::platform
