// An opened set where /proc is not mounted, as in early boot or a minimal
// container: every way to its checked bytes still works,
// ostrel_wifi_config_set_open_file by a sealed copy of the caller's own.
// The program enters a mount namespace of its own, where each test hides
// /proc under an empty tmpfs and shows it again when done (the sanitizers
// read /proc as the program starts and ends); it exits 77 where no such
// namespace can be made, unless it runs as root, where it must.

#include <fcntl.h>
#include <sched.h>
#include <stdio.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "ostrel_wifi_firmware_config.h"
#include "signed_set.h"

namespace {

using test_support::LogCapture;
using test_support::SignedSet;

// Every byte of fd from its own offset on, with read.
std::string bytes_read(int fd) {
  std::string bytes;
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
    bytes.append(buffer, static_cast<size_t>(n));
  return bytes;
}

constexpr int kSkipped = 77;  // SKIP_RETURN_CODE in tests/CMakeLists.txt

class WithoutProcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(mount("tmpfs", "/proc", "tmpfs", MS_NOSUID | MS_NOEXEC, "mode=0555"), 0)
        << strerror(errno);
    // The premise: no descriptor can be reopened by its /proc path.
    ASSERT_EQ(access("/proc/self/fd", F_OK), -1);
    ASSERT_EQ(errno, ENOENT);
  }
  void TearDown() override { EXPECT_EQ(umount("/proc"), 0) << strerror(errno); }
  LogCapture log_;  // keeps the checksum lines off standard error
};

TEST_F(WithoutProcTest, OpenFileFileFdAndTheBytesGiveWhatWasChecked) {
  SignedSet set;
  set.write_signed(5);
  const ostrel_wifi::ConfigSet opened(
      open_ostrel_vendor_wifi_config_set(set.dir().c_str(), set.keys_dir().c_str(), 0, nullptr));
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened.file_data(1), "beta");
  EXPECT_EQ(test_support::bytes_at(opened.file_fd(1)), "beta");
  for (int call = 0; call < 2; ++call) {
    SCOPED_TRACE(call);
    const int own = opened.open_file("sub/b.bin");
    ASSERT_NE(own, -1) << strerror(errno);
    EXPECT_NE(own, opened.file_fd(1));
    EXPECT_NE(fcntl(own, F_GETFD) & FD_CLOEXEC, 0);
    EXPECT_EQ(bytes_read(own), "beta");
    // A copy of its own, sealed: no write reaches it.
    EXPECT_EQ(pwrite(own, "x", 1, 0), -1);
    EXPECT_EQ(errno, EPERM);
    EXPECT_EQ(test_support::bytes_at(own), "beta");
    close(own);
  }
  errno = 0;
  EXPECT_EQ(opened.open_file("c.bin"), -1);
  EXPECT_EQ(errno, ENOENT);
}

}  // namespace

int main(int argc, char** argv) {
  if (unshare(CLONE_NEWNS) != 0 ||
      mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    const char* why = strerror(errno);
    if (geteuid() == 0) {
      fprintf(stderr, "opened_set_without_proc_test: as root, no private mount namespace: %s\n",
              why);
      return 1;
    }
    printf("opened_set_without_proc_test: skipped, no private mount namespace here: %s\n", why);
    return kSkipped;
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
