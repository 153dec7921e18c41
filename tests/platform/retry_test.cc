/*
 * Tests retrying of interrupted calls and the ownership of a descriptor handed to a directory
 * stream. A scripted callable supplies the failures, so result, errno and number of calls can be
 * compared for each case. The stream test uses real descriptors and asks the kernel afterwards
 * whether they are still open.
 */
#include "platform/retry.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files.h"
#include "platform/directory.h"

namespace {

// A call that fails with each of errors in turn, then returns 7.
struct Scripted {
  std::vector<int> errors;
  size_t calls = 0;
  long operator()() {
    // The comma operator stores the next error in errno and yields -1, so the callable fails the
    // way a system call does.
    if (calls < errors.size()) return errno = errors[calls++], -1;
    ++calls;
    return 7;
  }
};

TEST(RetryOnEintrTest, RepeatsOnlyWhileTheCallIsInterrupted) {
  const struct {
    const char* what;
    std::vector<int> errors;
    long result;
    size_t calls;
    int error;
  } cases[] = {
      {"no failure", {}, 7, 1, 0},
      {"interrupted twice", {EINTR, EINTR}, 7, 3, 0},
      {"another error ends it", {EACCES, EINTR}, -1, 1, EACCES},
      {"interrupted, then another error", {EINTR, EIO}, -1, 2, EIO},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Scripted call{c.errors};
    errno = 0;
    // Capturing by reference keeps the count in call: with {EINTR, EIO} the first failure is
    // repeated, the second is returned, and calls ends at 2.
    EXPECT_EQ(ostrel_wifi::platform::retry_on_eintr([&] { return call(); }), c.result);
    EXPECT_EQ(call.calls, c.calls);
    if (c.result == -1) {
      EXPECT_EQ(errno, c.error);
    }
  }
}

// A stream owns the descriptor it is made from, on failure too.
TEST(StreamOfTest, OwnsTheDescriptorAndClosesItWhenNoStreamIsMade) {
  test_support::TempDir dir;
  test_support::write_file(dir / "file", "x");
  test_support::write_file(dir / "sub/inside", "y");

  const int file_fd = open((dir / "file").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_NE(file_fd, -1);
  errno = 0;
  EXPECT_FALSE(ostrel_wifi::platform::stream_of(file_fd));
  EXPECT_EQ(errno, ENOTDIR);
  EXPECT_EQ(fcntl(file_fd, F_GETFD), -1) << "the descriptor of a failed stream is left open";

  const int dir_fd = open((dir / "sub").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_NE(dir_fd, -1);
  {
    const ostrel_wifi::platform::DirectoryStream stream = ostrel_wifi::platform::stream_of(dir_fd);
    ASSERT_TRUE(stream);
    // The entry already present must survive, which shows that read_names appends; "." and ".."
    // must not appear.
    std::vector<std::string> names = {"before"};
    ASSERT_TRUE(ostrel_wifi::platform::read_names(stream.get(), &names));
    EXPECT_EQ(names, (std::vector<std::string>{"before", "inside"}));
  }
  EXPECT_EQ(fcntl(dir_fd, F_GETFD), -1) << "the stream did not close its descriptor";
}

}  // namespace
