#include "platform/unique_fd.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>

// Descriptor-ownership tagging, where the C library offers it. The link
// names come from the build (OSTREL_WIFI_FD_CREATE_OWNER_TAG and its two
// siblings in CMakeLists.txt), so that one source binds to whatever a C
// library calls them. Declared weak with default visibility so that they
// bind at run time to the process's definitions, and are null where there
// are none: the holder then closes plainly.
extern "C" {
__attribute__((weak, visibility("default"))) uint64_t fd_create_owner_tag(
    int type, uint64_t tag) __asm__(OSTREL_WIFI_FD_CREATE_OWNER_TAG);
__attribute__((weak, visibility("default"))) void fd_exchange_owner_tag(
    int fd, uint64_t expected_tag, uint64_t new_tag) __asm__(OSTREL_WIFI_FD_EXCHANGE_OWNER_TAG);
__attribute__((weak, visibility("default"))) int fd_close_with_tag(int fd, uint64_t tag) __asm__(
    OSTREL_WIFI_FD_CLOSE_WITH_TAG);
}

namespace ostrel_wifi::platform {
namespace {

// The facility's owner type for a scoped descriptor holder.
constexpr int kOwnerTypeUniqueFd = 3;

// All three or none: a C library that offers only some is not used.
bool tagging_available() {
  return fd_create_owner_tag != nullptr && fd_exchange_owner_tag != nullptr &&
         fd_close_with_tag != nullptr;
}

uint64_t owner_id(const UniqueFd* holder) {
  return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(holder));
}

}  // namespace

UniqueFd::UniqueFd(int fd) : fd_(fd) {
  const int saved_errno = errno;
  if (fd_ != -1 && tagging_available()) {
    const uint64_t unowned = fd_create_owner_tag(kOwnerTypeUniqueFd, 0);
    const uint64_t owned = fd_create_owner_tag(kOwnerTypeUniqueFd, owner_id(this));
    fd_exchange_owner_tag(fd_, unowned, owned);
  }
  errno = saved_errno;
}

UniqueFd::~UniqueFd() {
  if (fd_ == -1) return;
  const int saved_errno = errno;
  if (tagging_available()) {
    fd_close_with_tag(fd_, fd_create_owner_tag(kOwnerTypeUniqueFd, owner_id(this)));
  } else {
    close(fd_);
  }
  errno = saved_errno;
}

}  // namespace ostrel_wifi::platform
