// The descriptor holder where the C library offers only two of the three
// tagging operations (here: no close with tag): it must not use them, and
// closes plainly.

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/unique_fd.h"

namespace {
std::vector<std::string> g_calls;
}  // namespace

extern "C" {
uint64_t recorded_create_owner_tag(int type,
                                   uint64_t owner) __asm__(OSTREL_WIFI_FD_CREATE_OWNER_TAG);
void recorded_exchange_owner_tag(int fd, uint64_t expected,
                                 uint64_t tag) __asm__(OSTREL_WIFI_FD_EXCHANGE_OWNER_TAG);
}

uint64_t recorded_create_owner_tag(int, uint64_t owner) {
  g_calls.push_back("create");
  return owner;
}

void recorded_exchange_owner_tag(int, uint64_t, uint64_t) { g_calls.push_back("exchange"); }

namespace {

TEST(UniqueFdPartialTaggingTest, UsesNoneOfThemAndClosesPlainly) {
  const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_NE(fd, -1);
  { ostrel_wifi::platform::UniqueFd holder(fd); }
  EXPECT_EQ(fcntl(fd, F_GETFD), -1);
  EXPECT_EQ(g_calls, std::vector<std::string>{});
}

}  // namespace
