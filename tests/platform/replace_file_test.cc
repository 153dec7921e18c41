#include "platform/replace_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "descriptor_checked_test.h"
#include "files.h"

namespace {

namespace fs = std::filesystem;
using test_support::DescriptorCheckedTest;
using test_support::TempDir;
using test_support::write_file;

class ReplaceFileTest : public DescriptorCheckedTest {
 protected:
  // The names in the directory, sorted.
  std::vector<std::string> names() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(dir_.path())) {
      found.push_back(entry.path().filename());
    }
    std::sort(found.begin(), found.end());
    return found;
  }
  std::string content(const std::string& name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  mode_t mode_of(const std::string& name) const {
    struct stat st;
    EXPECT_EQ(stat((dir_ / name).c_str(), &st), 0);
    return st.st_mode & 07777;
  }

  TempDir dir_;
};

TEST_F(ReplaceFileTest, ANewFileGetsTheWholeContentAndTheModeOfANewFile) {
  const mode_t mask = umask(027);
  EXPECT_EQ(ostrel_wifi::platform::replace_file(dir_ / "f", std::string("new\0bytes", 9)), "");
  umask(mask);
  EXPECT_EQ(content("f"), std::string("new\0bytes", 9));
  EXPECT_EQ(mode_of("f"), 0640u);
  EXPECT_EQ(names(), std::vector<std::string>{"f"});
}

TEST_F(ReplaceFileTest, AReplacedFileKeepsItsPermissionBits) {
  const mode_t mask = umask(027);
  for (const mode_t mode : {0600u, 0644u, 0751u, 0400u, 0777u}) {
    SCOPED_TRACE(mode);
    write_file(dir_ / "f", "old content, longer than the new");
    ASSERT_EQ(chmod((dir_ / "f").c_str(), mode), 0);
    EXPECT_EQ(ostrel_wifi::platform::replace_file(dir_ / "f", "new"), "");
    EXPECT_EQ(content("f"), "new");
    EXPECT_EQ(mode_of("f"), mode);
  }
  umask(mask);
  EXPECT_EQ(names(), std::vector<std::string>{"f"});
}

// A rename that fails (a file cannot replace a non-empty directory) leaves
// the target as it was and no temporary file behind; the directory is now
// refused before anything is written.
TEST_F(ReplaceFileTest, AFailedRenameLeavesNothingBehind) {
  write_file(dir_ / "target/inside", "kept");

  EXPECT_EQ(ostrel_wifi::platform::replace_file(dir_ / "target", "new"),
            "cannot replace " + dir_ / "target" + ": Is a directory");
  EXPECT_EQ(names(), std::vector<std::string>{"target"});
  EXPECT_EQ(content("target/inside"), "kept");
}

// A write that fails (here past the file size limit) leaves the old file
// and no temporary file behind.
TEST_F(ReplaceFileTest, AFailedWriteLeavesNothingBehind) {
  write_file(dir_ / "f", "old");
  struct rlimit before;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  struct rlimit small = before;
  small.rlim_cur = 2;
  void (*const old_handler)(int) = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const std::string error = ostrel_wifi::platform::replace_file(dir_ / "f", "more than two bytes");
  setrlimit(RLIMIT_FSIZE, &before);
  signal(SIGXFSZ, old_handler);

  EXPECT_EQ(error.rfind("cannot write " + dir_.path(), 0), 0u) << error;
  EXPECT_EQ(error.substr(error.size() - 16), ": File too large");
  EXPECT_EQ(names(), std::vector<std::string>{"f"});
  EXPECT_EQ(content("f"), "old");
}

// Only a regular file is replaced, or a new one made; anything else is
// refused before anything is written, and stays as it was.
TEST_F(ReplaceFileTest, RefusesAnythingButARegularFile) {
  write_file(dir_ / "file", "kept");
  fs::create_directory(dir_ / "empty");
  fs::create_directory_symlink(dir_ / "empty", dir_ / "link-to-dir");
  fs::create_symlink("/dev/null", dir_ / "link-to-null");  // as /dev/stdout links to a device
  fs::create_symlink(dir_ / "file", dir_ / "link-to-file");
  fs::create_symlink(dir_ / "absent", dir_ / "dangling");
  ASSERT_EQ(mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  std::vector<std::string> made = {"dangling",    "empty",        "fifo",        "file",
                                   "link-to-dir", "link-to-file", "link-to-null"};
  // A device of its own where this user may make one (root), never one of
  // the system's.
  const bool device = mknod((dir_ / "null").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
  if (device) made.push_back("null");
  std::sort(made.begin(), made.end());

  const struct {
    std::string name, reason;
  } cases[] = {
      {"empty", "Is a directory"},
      {"empty/", "Is a directory"},
      {"link-to-dir/", "Is a directory"},
      {".", "Is a directory"},
      {"link-to-dir", "Is a symbolic link"},
      {"link-to-null", "Is a symbolic link"},
      {"link-to-file", "Is a symbolic link"},
      {"dangling", "Is a symbolic link"},
      {"fifo", "Not a regular file"},
      {"file/", "Not a directory"},
      {"absent/", "No such file or directory"},
      {"null", device ? "Not a regular file" : ""},
  };
  for (const auto& c : cases) {
    if (c.reason.empty()) continue;
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ostrel_wifi::platform::replace_file(dir_ / c.name, "new"),
              "cannot replace " + dir_ / c.name + ": " + c.reason);
    EXPECT_EQ(names(), made);
    EXPECT_EQ(content("file"), "kept");
    EXPECT_TRUE(fs::is_empty(dir_ / "empty"));
    EXPECT_TRUE(fs::is_symlink(dir_ / "link-to-null"));
    expect_descriptors_as_before();
  }
}

// The longest name a file may have works: the temporary name does not grow
// from it.
TEST_F(ReplaceFileTest, TheLongestNamesWork) {
  for (const size_t length : {1u, 245u, 250u, 255u}) {
    SCOPED_TRACE(length);
    const std::string name(length, 'n');
    EXPECT_EQ(ostrel_wifi::platform::replace_file(dir_ / name, "new"), "");
    EXPECT_EQ(ostrel_wifi::platform::replace_file(dir_ / name, "newer"), "");
    EXPECT_EQ(content(name), "newer");
    fs::remove(dir_ / name);
  }
  EXPECT_EQ(ostrel_wifi::platform::replace_file(dir_ / std::string(256, 'n'), "new"),
            "cannot replace " + dir_ / std::string(256, 'n') + ": File name too long");
  EXPECT_TRUE(names().empty());
}

// The durable form, at a directory descriptor: the new bytes in place, the
// mode given, no temporary file left; a failure leaves name as it was.
TEST_F(ReplaceFileTest, DurablyAtADirectory) {
  const int dir = open(dir_.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_NE(dir, -1);
  write_file(dir_ / "record", "old");
  ASSERT_EQ(chmod((dir_ / "record").c_str(), 0600), 0);
  EXPECT_TRUE(ostrel_wifi::platform::replace_file_durably(dir, "record", "new", 0644));
  EXPECT_EQ(content("record"), "new");
  EXPECT_EQ(mode_of("record"), 0644u);
  EXPECT_EQ(names(), std::vector<std::string>{"record"});
  // A directory in its place cannot be renamed over: nothing changes.
  fs::create_directory(dir_ / "sub");
  errno = 0;
  EXPECT_FALSE(ostrel_wifi::platform::replace_file_durably(dir, "sub", "new", 0644));
  EXPECT_EQ(errno, EISDIR);
  EXPECT_EQ(names(), (std::vector<std::string>{"record", "sub"}));
  close(dir);
  expect_descriptors_as_before();
}

}  // namespace
