#include "platform/replace_file.h"

#include <sys/stat.h>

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

  TempDir dir_;
};

TEST_F(ReplaceFileTest, ReplacesWithTheWholeContentAndTheModeOfANewFile) {
  write_file(dir_ / "f", "old content, longer than the new");
  ASSERT_EQ(chmod((dir_ / "f").c_str(), 0600), 0);
  const mode_t mask = umask(027);

  EXPECT_EQ(platform::replace_file(dir_ / "f", std::string("new\0bytes", 9)), "");
  umask(mask);
  EXPECT_EQ(content("f"), std::string("new\0bytes", 9));
  struct stat st;
  ASSERT_EQ(stat((dir_ / "f").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(names(), std::vector<std::string>{"f"});
}

// A rename that fails (a file cannot replace a non-empty directory) leaves
// the target as it was and no temporary file behind.
TEST_F(ReplaceFileTest, AFailedRenameLeavesNothingBehind) {
  write_file(dir_ / "target/inside", "kept");

  EXPECT_EQ(platform::replace_file(dir_ / "target", "new"),
            "cannot replace " + dir_ / "target" + ": Is a directory");
  EXPECT_EQ(names(), std::vector<std::string>{"target"});
  EXPECT_EQ(content("target/inside"), "kept");
}

}  // namespace
