// The descriptor holder where the C library has no ownership tagging: the
// three operations are absent in this program, so the holder closes plainly.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <gtest/gtest.h>

#include "platform/unique_fd.h"

namespace {

bool is_open(int fd) { return fcntl(fd, F_GETFD) != -1; }

// errno is kept whether the close succeeds or fails with an errno of its
// own.
TEST(UniqueFdTest, ClosesItsDescriptorAndKeepsErrno) {
  for (bool closed_before : {false, true}) {
    SCOPED_TRACE(closed_before ? "closed behind the holder's back: close fails with EBADF"
                               : "open: close succeeds");
    const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_NE(fd, -1);
    if (closed_before) close(fd);
    {
      errno = EXDEV;
      ostrel_wifi::platform::UniqueFd holder(fd);
      EXPECT_EQ(errno, EXDEV);
      EXPECT_EQ(holder.get(), fd);
      EXPECT_EQ(is_open(fd), !closed_before);
      errno = ENOSPC;
    }
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_FALSE(is_open(fd));
  }
}

TEST(UniqueFdTest, EmptyHolderClosesNothing) {
  errno = EXDEV;
  { ostrel_wifi::platform::UniqueFd holder(-1); }
  EXPECT_EQ(errno, EXDEV);
}

}  // namespace
