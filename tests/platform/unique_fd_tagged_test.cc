// The descriptor holder where the C library offers ownership tagging: this
// program defines the three operations, under the link names the build
// gave the library, and records the calls it gets.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/unique_fd.h"

namespace {
std::vector<std::string> g_calls;

// Puts the type in the top byte and the owner below it, so type 3 with owner 0 gives 3 << 56. The
// owner must fit in 56 bits, or it would mix with the type.
uint64_t tag_of(int type, uint64_t owner) { return (static_cast<uint64_t>(type) << 56) | owner; }
}  // namespace

extern "C" {
// The asm label sets the symbol name at link time, so the definition further down is what the
// holder's calls reach.
uint64_t recorded_create_owner_tag(int type,
                                   uint64_t owner) __asm__(OSTREL_WIFI_FD_CREATE_OWNER_TAG);
void recorded_exchange_owner_tag(int fd, uint64_t expected,
                                 uint64_t tag) __asm__(OSTREL_WIFI_FD_EXCHANGE_OWNER_TAG);
int recorded_close_with_tag(int fd, uint64_t tag) __asm__(OSTREL_WIFI_FD_CLOSE_WITH_TAG);
}

uint64_t recorded_create_owner_tag(int type, uint64_t owner) {
  g_calls.push_back("create " + std::to_string(type) + " " + std::to_string(owner));
  errno = EPERM;  // the holder must hide whatever the facility does to errno
  return tag_of(type, owner);
}

void recorded_exchange_owner_tag(int fd, uint64_t expected, uint64_t tag) {
  g_calls.push_back("exchange " + std::to_string(fd) + " " + std::to_string(expected) + " " +
                    std::to_string(tag));
}

int recorded_close_with_tag(int fd, uint64_t tag) {
  g_calls.push_back("close " + std::to_string(fd) + " " + std::to_string(tag));
  errno = EBADF;
  // The descriptor is really closed, since the test checks with fcntl that it is gone.
  return close(fd);
}

namespace {

TEST(UniqueFdTaggedTest, TagsWithItsAddressAndClosesWithTheTag) {
  const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_NE(fd, -1);
  uint64_t self = 0;
  g_calls.clear();
  {
    // Construction and destruction are checked with different errno values, so that a value left
    // over from one cannot pass for the other.
    errno = EXDEV;
    ostrel_wifi::platform::UniqueFd holder(fd);
    EXPECT_EQ(errno, EXDEV);
    // The address has to be taken while the holder exists; the expected tags are built from it
    // after the scope ends.
    self = reinterpret_cast<uintptr_t>(&holder);
    errno = ENOSPC;
  }
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_EQ(fcntl(fd, F_GETFD), -1);
  const std::string fd_text = std::to_string(fd);
  // Construction makes the tag for no owner (0) and the holder's own, then exchanges the first for
  // the second. Destruction makes the holder's tag again and closes with it.
  EXPECT_EQ(g_calls, (std::vector<std::string>{
                         "create 3 0",
                         "create 3 " + std::to_string(self),
                         "exchange " + fd_text + " " + std::to_string(tag_of(3, 0)) + " " +
                             std::to_string(tag_of(3, self)),
                         "create 3 " + std::to_string(self),
                         "close " + fd_text + " " + std::to_string(tag_of(3, self)),
                     }));
}

// With -1 there is nothing to own, so not even a tag may be created.
TEST(UniqueFdTaggedTest, EmptyHolderTagsAndClosesNothing) {
  g_calls.clear();
  { ostrel_wifi::platform::UniqueFd holder(-1); }
  EXPECT_EQ(g_calls, std::vector<std::string>{});
}

}  // namespace
