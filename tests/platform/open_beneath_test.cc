// Opening listed files below a directory: the same answers through openat2
// and through the walk used where the kernel has no openat2, and the flags
// of every open. The program defines syscall and openat, which take the
// calls of the platform layer and of the library (exported from the
// executable), record their flags and forward them.

#include <dlfcn.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files.h"
#include "platform/open_beneath.h"
#include "platform/unique_fd.h"

namespace {

// Filled by the two definitions below and read by the tests. The fixture replaces it as a whole
// around each test, so neither the calls nor the switch carry over.
struct Recorded {
  bool no_openat2 = false;  // answer openat2 with ENOSYS, as an old kernel does
  std::vector<open_how> openat2_calls;
  std::vector<int> openat_flags;
};
Recorded g_recorded;

}  // namespace

// Reads five arguments of type long whatever the number, enough for openat2, which takes a
// directory, a path, an open_how and its size. Only openat2 is recorded or refused; other numbers
// go straight on.
extern "C" long syscall(long number, ...) {
  va_list args;
  va_start(args, number);
  long a[5];
  for (long& arg : a) arg = va_arg(args, long);
  va_end(args);
  if (number == SYS_openat2) {
    // The third argument points at the caller's open_how, which need not outlive the call, so the
    // struct is copied.
    g_recorded.openat2_calls.push_back(*reinterpret_cast<const open_how*>(a[2]));
    if (g_recorded.no_openat2) {
      errno = ENOSYS;
      return -1;
    }
  }
  // RTLD_NEXT skips the definition in this program and finds the next one, the C library's; a
  // plain call by name would come back here without end.
  static const auto real = reinterpret_cast<long (*)(long, ...)>(dlsym(RTLD_NEXT, "syscall"));
  return real(number, a[0], a[1], a[2], a[3], a[4]);
}

extern "C" int openat(int dir_fd, const char* path, int flags, ...) {
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list args;
    va_start(args, flags);
    mode = va_arg(args, mode_t);
    va_end(args);
  }
  // Recorded before the call is forwarded, so an open that fails counts too.
  g_recorded.openat_flags.push_back(flags);
  static const auto real =
      reinterpret_cast<int (*)(int, const char*, int, ...)>(dlsym(RTLD_NEXT, "openat"));
  return real(dir_fd, path, flags, mode);
}

namespace {

using test_support::TempDir;
using test_support::write_file;

// The parameter is true when openat2 is to answer ENOSYS, so each test runs once for each way of
// opening.
class OpenBeneathTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    write_file(dir_ / "a.bin", "alpha");
    write_file(dir_ / "sub/b.bin", "beta");
    write_file(dir_ / "../outside.bin", "outside");
    symlink("a.bin", (dir_ / "link.bin").c_str());
    symlink("sub", (dir_ / "linkdir").c_str());
    symlink("../outside.bin", (dir_ / "out.bin").c_str());
    symlink("nowhere", (dir_ / "dangling").c_str());
    mkfifo((dir_ / "fifo").c_str(), 0600);
    // Comes after the files are made, so that opens done by the setup are not counted.
    g_recorded = Recorded();
    g_recorded.no_openat2 = GetParam();
  }
  void TearDown() override { g_recorded = Recorded(); }

  TempDir dir_;
};

// A ".." component is refused with EXDEV even in sub/../a.bin, which would end inside the
// directory, and a link gives ELOOP even where its target is inside, as for link.bin. A leading
// slash does not lead to the root: /a.bin opens the directory's own a.bin.
TEST_P(OpenBeneathTest, EachNameOpensOrFailsWithItsError) {
  const struct {
    const char* name;
    int error;  // 0: opens
  } cases[] = {
      {"a.bin", 0},       {"/a.bin", 0},        {"//a.bin", 0},          {"sub/b.bin", 0},
      {"sub//b.bin", 0},  {"./sub/./b.bin", 0}, {"link.bin", ELOOP},     {"linkdir/b.bin", ELOOP},
      {"out.bin", ELOOP}, {"dangling", ELOOP},  {"sub/../a.bin", EXDEV}, {"../outside.bin", EXDEV},
      {"..", EXDEV},      {"sub", EISDIR},      {"sub/", EISDIR},        {".", EISDIR},
      {"fifo", EINVAL},   {"", ENOENT},         {"missing", ENOENT},     {"a.bin/x", ENOTDIR},
  };
  const ostrel_wifi::platform::UniqueFd dir(
      ostrel_wifi::platform::open_directory(dir_.path().c_str()));
  ASSERT_NE(dir.get(), -1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    errno = 0;
    const ostrel_wifi::platform::UniqueFd fd(
        ostrel_wifi::platform::open_beneath(dir.get(), c.name));
    if (c.error == 0) {
      ASSERT_NE(fd.get(), -1) << strerror(errno);
      EXPECT_EQ(fcntl(fd.get(), F_GETFD), FD_CLOEXEC);
      EXPECT_EQ(fcntl(fd.get(), F_GETFL) & (O_ACCMODE | O_NONBLOCK), O_RDONLY | O_NONBLOCK);
    } else {
      EXPECT_EQ(fd.get(), -1);
      EXPECT_EQ(errno, c.error) << strerror(errno);
    }
  }
}

TEST_P(OpenBeneathTest, EveryOpenIsCloseOnExecNonBlockingAndBeneath) {
  const ostrel_wifi::platform::UniqueFd dir(
      ostrel_wifi::platform::open_directory(dir_.path().c_str()));
  for (const char* name : {"a.bin", "sub/b.bin", "linkdir/b.bin", "fifo"}) {
    const ostrel_wifi::platform::UniqueFd fd(ostrel_wifi::platform::open_beneath(dir.get(), name));
  }
  // Four names make four calls in both runs: an ENOSYS answer is not remembered, and openat2 is
  // tried again for the next name.
  ASSERT_EQ(g_recorded.openat2_calls.size(), 4u);
  for (const open_how& how : g_recorded.openat2_calls) {
    EXPECT_EQ(how.flags, static_cast<uint64_t>(O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    EXPECT_EQ(how.resolve, static_cast<uint64_t>(RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS));
    EXPECT_EQ(how.mode, 0u);
  }
  if (GetParam()) {
    // a.bin; sub, b.bin; linkdir; fifo
    ASSERT_EQ(g_recorded.openat_flags.size(), 5u);
    // O_NOFOLLOW on each step is what refuses links in the walk: linkdir fails at its own open, so
    // b.bin below it is not tried.
    for (int flags : g_recorded.openat_flags) {
      EXPECT_EQ(flags & (O_ACCMODE | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW | O_CREAT),
                O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    }
  } else {
    // The failure of linkdir/b.bin in openat2 is final: no walk is tried after it.
    EXPECT_TRUE(g_recorded.openat_flags.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Kernels, OpenBeneathTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& kernel) {
                           return kernel.param ? std::string("WithoutOpenat2")
                                               : std::string("WithOpenat2");
                         });

}  // namespace
