#include <unistd.h>

#include <cerrno>
#include <string>

#include <gtest/gtest.h>

#include "descriptor_checked_test.h"
#include "files.h"
#include "platform/file.h"
#include "platform/strings.h"

namespace {

using test_support::DescriptorCheckedTest;
using test_support::TempDir;
using test_support::write_file;

class ReadFileTest : public DescriptorCheckedTest {
 protected:
  TempDir dir_;
};

TEST_F(ReadFileTest, ReadsTheWholeFileWhateverItsBytes) {
  for (size_t size : {0, 1, 4095, 4096, 4097, 1 << 20}) {
    SCOPED_TRACE(size);
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7);
    write_file(dir_ / "f", bytes);
    std::string content = "stale";

    ASSERT_TRUE(platform::ReadFileToString(dir_ / "f", &content, false));
    EXPECT_EQ(content, bytes);
  }
}

TEST_F(ReadFileTest, LinkAtTheLastComponentIsFollowedOnlyWhenAsked) {
  write_file(dir_ / "target", "target bytes");
  ASSERT_EQ(symlink((dir_ / "target").c_str(), (dir_ / "link").c_str()), 0);
  std::string content;

  EXPECT_TRUE(platform::ReadFileToString(dir_ / "link", &content, true));
  EXPECT_EQ(content, "target bytes");

  errno = 0;
  EXPECT_FALSE(platform::ReadFileToString(dir_ / "link", &content, false));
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
  write_file(dir_ / "f", "x");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string content;
    errno = 0;
    EXPECT_FALSE(platform::ReadFileToString(c.path, &content, false));
    EXPECT_EQ(errno, c.error);
  }
}

TEST(StringPrintfTest, FormatsIntoANewStringOfAnyLength) {
  EXPECT_EQ(platform::StringPrintf("%s%s", "/vendor/firmware/", "name.pb"),
            "/vendor/firmware/name.pb");
  EXPECT_EQ(platform::StringPrintf("%s%s", "", ""), "");
  const std::string long_text(5000, 'x');
  EXPECT_EQ(platform::StringPrintf("<%s|%d>", long_text.c_str(), 42), "<" + long_text + "|42>");

  // Around the 256-byte buffer kept for short lines: the last byte is the
  // one a wrong bound loses.
  for (size_t length : {0, 1, 255, 256, 257}) {
    SCOPED_TRACE(length);
    std::string text(length, '\0');
    for (size_t i = 0; i < length; ++i) text[i] = static_cast<char>('a' + i % 26);
    const std::string head = text.substr(0, length / 2), tail = text.substr(length / 2);
    EXPECT_EQ(platform::StringPrintf("%s%s", head.c_str(), tail.c_str()), text);
  }
}

}  // namespace
