#include "platform/unique_fd.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>

// Descriptor-ownership tagging of the C library (Bionic's fdsan). Declared
// weak so that on a C library without it the addresses are null and the
// holder falls back to a plain close.
extern "C" {
__attribute__((weak, visibility("default"))) uint64_t android_fdsan_create_owner_tag(
    int type, uint64_t tag);
__attribute__((weak, visibility("default"))) void android_fdsan_exchange_owner_tag(
    int fd, uint64_t expected_tag, uint64_t new_tag);
__attribute__((weak, visibility("default"))) int android_fdsan_close_with_tag(int fd,
                                                                              uint64_t tag);
}

namespace platform {
namespace {

// The facility's owner type for a scoped descriptor holder.
constexpr int kOwnerTypeUniqueFd = 3;

uint64_t owner_id(const UniqueFd* holder) {
  return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(holder));
}

}  // namespace

UniqueFd::UniqueFd(int fd) : fd_(fd) {
  const int saved_errno = errno;
  if (fd_ != -1 && android_fdsan_exchange_owner_tag != nullptr) {
    const uint64_t unowned = android_fdsan_create_owner_tag(kOwnerTypeUniqueFd, 0);
    const uint64_t owned = android_fdsan_create_owner_tag(kOwnerTypeUniqueFd, owner_id(this));
    android_fdsan_exchange_owner_tag(fd_, unowned, owned);
  }
  errno = saved_errno;
}

UniqueFd::~UniqueFd() {
  if (fd_ == -1) return;
  const int saved_errno = errno;
  if (android_fdsan_close_with_tag != nullptr) {
    android_fdsan_close_with_tag(fd_, android_fdsan_create_owner_tag(kOwnerTypeUniqueFd,
                                                                     owner_id(this)));
  } else {
    close(fd_);
  }
  errno = saved_errno;
}

}  // namespace platform
