/*
 * Checks against a real temporary directory that listing replaces what the caller's vector held
 * with the bare names of files and subdirectories, and that a path that cannot be opened as a
 * directory gives false with errno telling why.
 */
#include "platform/directory.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files.h"

namespace {

using test_support::TempDir;
using test_support::write_file;

TEST(ListDirectoryTest, NamesEveryEntryButDotAndDotDot) {
  TempDir dir;
  write_file(dir / "b.pem", "b");
  write_file(dir / "a.pem", "a");
  mkdir((dir / "sub").c_str(), 0700);
  std::vector<std::string> names = {"stale"};

  ASSERT_TRUE(ostrel_wifi::platform::list_directory(dir.path(), &names));
  // Sorted first, so the test holds for any order of the listing.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a.pem", "b.pem", "sub"}));
}

TEST(ListDirectoryTest, FailsWithTheErrorOfTheOpen) {
  TempDir dir;
  write_file(dir / "file", "x");
  std::vector<std::string> names;
  for (const auto& [path, error] : {std::pair{dir / "absent", ENOENT}, {dir / "file", ENOTDIR}}) {
    SCOPED_TRACE(path);
    errno = 0;
    EXPECT_FALSE(ostrel_wifi::platform::list_directory(path, &names));
    EXPECT_EQ(errno, error);
  }
}

}  // namespace
