/*
 * Runs the file reader and StringPrintf against real files and known strings. The reader takes a
 * path, a string to fill, whether to follow a link at the end of the path, and the largest size to
 * accept; on failure it returns false and leaves the reason in errno. The tests go from plain
 * content through links, errors and size bounds to files that are not regular, where the
 * descriptor from open_for_reading is looked at as well.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include <gtest/gtest.h>

#include "deadline.h"
#include "descriptor_checked_test.h"
#include "files.h"
#include "platform/file.h"
#include "platform/strings.h"

namespace {

using test_support::DescriptorCheckedTest;
using test_support::TempDir;
using test_support::write_file;

// The largest size_t, so no content can exceed it and the bound plays no part.
constexpr size_t kNoBound = SIZE_MAX;

class ReadFileTest : public DescriptorCheckedTest {
 protected:
  TempDir dir_;
};

TEST_F(ReadFileTest, ReadsTheWholeFileWhateverItsBytes) {
  for (size_t size : {0, 1, 4095, 4096, 4097, 1 << 20}) {
    SCOPED_TRACE(size);
    std::string bytes(size, '\0');
    // Since 7 is odd, the bytes run through all 256 values before they repeat: byte 1 is 7, byte
    // 37 is 259 - 256 = 3. The zero at byte 0 would cut short a reader that treats the content as
    // a C string.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7);
    write_file(dir_ / "f", bytes);
    std::string content = "stale";

    ASSERT_TRUE(ostrel_wifi::platform::ReadFileToString(dir_ / "f", &content, false, kNoBound));
    EXPECT_EQ(content, bytes);
  }
}

TEST_F(ReadFileTest, LinkAtTheLastComponentIsFollowedOnlyWhenAsked) {
  write_file(dir_ / "target", "target bytes");
  ASSERT_EQ(symlink((dir_ / "target").c_str(), (dir_ / "link").c_str()), 0);
  std::string content;

  EXPECT_TRUE(ostrel_wifi::platform::ReadFileToString(dir_ / "link", &content, true, kNoBound));
  EXPECT_EQ(content, "target bytes");

  errno = 0;
  EXPECT_FALSE(ostrel_wifi::platform::ReadFileToString(dir_ / "link", &content, false, kNoBound));
  EXPECT_EQ(errno, ELOOP);
}

TEST_F(ReadFileTest, FailureLeavesTheErrnoOfTheFailedOperation) {
  const struct {
    const char* what;
    std::string path;
    int error;
  } cases[] = {
      {"missing, at open", dir_ / "absent", ENOENT},
      {"below a file, at open", dir_ / "f/x", ENOTDIR},
      {"directory, at read after a successful open", dir_.path(), EISDIR},
  };
  // Must exist before the loop: without it f/x would fail with ENOENT instead of ENOTDIR.
  write_file(dir_ / "f", "x");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string content;
    errno = 0;
    EXPECT_FALSE(ostrel_wifi::platform::ReadFileToString(c.path, &content, false, kNoBound));
    EXPECT_EQ(errno, c.error);
  }
}

TEST_F(ReadFileTest, SizeBoundRefusesALargerFileWithEfbig) {
  const std::string bytes(10000, 'x');
  write_file(dir_ / "f", bytes);
  // The bound is inclusive: 10000 bytes pass with a bound of 10000 and fail with 9999 below.
  for (size_t bound : {size_t{10000}, size_t{10001}}) {
    SCOPED_TRACE(bound);
    std::string content;
    EXPECT_TRUE(ostrel_wifi::platform::ReadFileToString(dir_ / "f", &content, false, bound));
    EXPECT_EQ(content, bytes);
  }
  std::string content = "stale";
  errno = 0;
  EXPECT_FALSE(ostrel_wifi::platform::ReadFileToString(dir_ / "f", &content, false, 9999));
  EXPECT_EQ(errno, EFBIG);
  EXPECT_EQ(content, "") << "refused by its size, so never read";
}

// A file may hold more than its size said when it was opened (it grew, or
// it is a kernel file that reports size 0): the bound holds while reading.
TEST_F(ReadFileTest, SizeBoundHoldsForAFileLargerThanItsSizeSays) {
  struct stat st;
  ASSERT_EQ(stat("/proc/self/maps", &st), 0);
  // A reported size of 0 is within the bound of 64, so the refusal below can only come from
  // counting the bytes read.
  ASSERT_EQ(st.st_size, 0);
  std::string content;
  ASSERT_TRUE(
      ostrel_wifi::platform::ReadFileToString("/proc/self/maps", &content, false, kNoBound));
  ASSERT_GT(content.size(), 64u);

  errno = 0;
  EXPECT_FALSE(ostrel_wifi::platform::ReadFileToString("/proc/self/maps", &content, false, 64));
  EXPECT_EQ(errno, EFBIG);
}

// Nothing but a regular file is read, and no open waits: a FIFO without a
// writer would block a plain open forever, /dev/zero would never end.
TEST_F(ReadFileTest, OnlyRegularFilesAreOpenedAndNoOpenWaits) {
  ASSERT_EQ(mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  write_file(dir_ / "f", "x");
  const struct {
    const char* what;
    std::string path;
    int error;  // 0: opens
  } cases[] = {
      {"regular file", dir_ / "f", 0},
      {"directory", dir_.path(), EISDIR},
      {"FIFO without a writer", dir_ / "fifo", EINVAL},
      {"/dev/null", "/dev/null", EINVAL},
      {"/dev/zero", "/dev/zero", EINVAL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A blocked open would hang the whole program; under the deadline it yields no value instead,
    // and the assertion below fails for the case named in the trace.
    const auto outcome = test_support::run_with_deadline(
        [&] {
          std::string result;
          errno = 0;
          const int fd = ostrel_wifi::platform::open_for_reading(c.path.c_str(), true);
          // Both calls report into one string, "open 0 regular cloexec; read 0" for the regular
          // file, and a refusal shows the same errno in both places.
          result += "open " + std::to_string(fd == -1 ? errno : 0);
          if (fd != -1) {
            result += ostrel_wifi::platform::is_regular_file(fd) ? " regular" : " not regular";
            result += (fcntl(fd, F_GETFD) & FD_CLOEXEC) ? " cloexec" : " inherited";
            close(fd);
          }
          std::string content;
          // Cleared again, so that the number after "read" cannot be left over from the open
          // above.
          errno = 0;
          const bool read =
              ostrel_wifi::platform::ReadFileToString(c.path, &content, true, kNoBound);
          result += "; read " + std::to_string(read ? 0 : errno);
          return result;
        },
        std::chrono::seconds(1));
    ASSERT_TRUE(outcome.has_value()) << "did not return within a second";
    const std::string e = std::to_string(c.error);
    EXPECT_EQ(*outcome,
              c.error == 0 ? "open 0 regular cloexec; read 0" : "open " + e + "; read " + e);
  }
}

TEST(StringPrintfTest, FormatsIntoANewStringOfAnyLength) {
  EXPECT_EQ(ostrel_wifi::platform::StringPrintf("%s%s", "/vendor/firmware/", "name.pb"),
            "/vendor/firmware/name.pb");
  EXPECT_EQ(ostrel_wifi::platform::StringPrintf("%s%s", "", ""), "");
  const std::string long_text(5000, 'x');
  EXPECT_EQ(ostrel_wifi::platform::StringPrintf("<%s|%d>", long_text.c_str(), 42),
            "<" + long_text + "|42>");

  // Around the 256-byte buffer kept for short lines: the last byte is the
  // one a wrong bound loses.
  for (size_t length : {0, 1, 255, 256, 257}) {
    // 255 characters and the terminating zero fill 256 bytes exactly; 256 is the first length that
    // needs more room.
    SCOPED_TRACE(length);
    std::string text(length, '\0');
    // Neighbouring letters differ, so a lost or shifted byte shows in the comparison.
    for (size_t i = 0; i < length; ++i) text[i] = static_cast<char>('a' + i % 26);
    // Cut in two, 257 into 128 and 129, so that neither argument alone reaches the buffer's size
    // and only their sum does.
    const std::string head = text.substr(0, length / 2), tail = text.substr(length / 2);
    EXPECT_EQ(ostrel_wifi::platform::StringPrintf("%s%s", head.c_str(), tail.c_str()), text);
  }
}

}  // namespace
