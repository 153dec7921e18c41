// Holding directories below a root: through openat2 every link resolves
// inside the root, on a kernel without it (this program linked with
// support/no_openat2.cc) every link is refused; nothing outside the root is
// ever held.

#include "platform/root.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "files.h"
#include "openat2_probe.h"
#include "platform/unique_fd.h"

namespace {

using ostrel_wifi::platform::HeldDirectory;
using ostrel_wifi::platform::hold_directory_in_root;
using ostrel_wifi::platform::UniqueFd;
using test_support::has_openat2;
using test_support::TempDir;
using test_support::write_file;

ino_t inode_of(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 ? st.st_ino : 0;
}

ino_t inode_of(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

class RootTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The image: root/a/b, and links of every kind; beside it, a tree of
    // the same shape that no hold may reach.
    write_file(root_ / "a/b/file", "in the image");
    write_file(outside_ / "a/b/file", "outside");
    symlink("/a", (root_ / "absolute").c_str());                // inside, absolute
    symlink("a/b", (root_ / "relative").c_str());               // inside, relative
    symlink("../../../../../../../a", (root_ / "up").c_str());  // ".." past the root
    symlink(outside_.path().c_str(), (root_ / "out").c_str());  // a host path
    symlink("loop", (root_ / "loop").c_str());
    symlink("/proc/self/cwd", (root_ / "self").c_str());
  }

  TempDir root_, outside_;
};

TEST_F(RootTest, EachPathIsHeldInsideTheRootOrRefused) {
  const bool openat2 = has_openat2();
  const std::string in_root = root_.path();
  const struct {
    const char* path;
    std::string target;  // the directory held through openat2, "" for none
    int error;           // the error through openat2
    bool link;           // a symbolic link is on the way: ELOOP without openat2
  } cases[] = {
      {"a/b", in_root + "a/b", 0, false},
      {"/a/b/", in_root + "a/b", 0, false},
      {"", in_root, 0, false},
      {"/", in_root, 0, false},
      {"./a//b", in_root + "a/b", 0, false},
      {"absolute/b", in_root + "a/b", 0, true},
      {"relative", in_root + "a/b", 0, true},
      // ".." stops at the root, and an absolute host path starts again at
      // it: neither leads out.
      {"up/b", in_root + "a/b", 0, true},
      {"out/a", "", ENOENT, true},
      {"loop", "", ELOOP, true},
      {"self/a", "", ENOENT, true},  // /proc is not in the image
      {"a/b/file", "", ENOTDIR, false},
      {"missing", "", ENOENT, false},
      {"a/../a", "", EXDEV, false},
      {"..", "", EXDEV, false},
  };
  const UniqueFd root(open(in_root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  ASSERT_NE(root.get(), -1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // Without openat2, a link anywhere on the way is refused; ".." is
    // refused before anything is opened.
    const int error = openat2 || !c.link || c.error == EXDEV ? c.error : ELOOP;
    errno = 0;
    const UniqueFd fd(hold_directory_in_root(root.get(), c.path));
    if (error != 0) {
      EXPECT_EQ(fd.get(), -1);
      EXPECT_EQ(errno, error) << strerror(errno);
      continue;
    }
    ASSERT_NE(fd.get(), -1) << strerror(errno);
    EXPECT_EQ(inode_of(fd.get()), inode_of(c.target));
    EXPECT_EQ(fcntl(fd.get(), F_GETFD), FD_CLOEXEC);
    EXPECT_EQ(fcntl(fd.get(), F_GETFL) & O_PATH, O_PATH);
  }
}

TEST_F(RootTest, AHeldDirectoryKeepsTheErrorOfItsRoot) {
  const HeldDirectory missing_root(nullptr, root_ / "missing");
  EXPECT_EQ(missing_root.fd(), -1);
  EXPECT_EQ(missing_root.error(), ENOENT);
  const HeldDirectory below(&missing_root, "a/b");
  EXPECT_EQ(below.fd(), -1);
  EXPECT_EQ(below.error(), ENOENT);

  const HeldDirectory root(nullptr, root_.path());
  ASSERT_NE(root.fd(), -1);
  const HeldDirectory held(&root, "/a/b/");
  ASSERT_NE(held.fd(), -1);
  EXPECT_EQ(held.error(), 0);
  EXPECT_EQ(inode_of(held.fd()), inode_of(root_ / "a/b"));
  // Without a root, a path is used as given, links followed.
  const HeldDirectory host(nullptr, root_ / "out/a");
  ASSERT_NE(host.fd(), -1);
  EXPECT_EQ(inode_of(host.fd()), inode_of(outside_ / "a"));
}

}  // namespace
