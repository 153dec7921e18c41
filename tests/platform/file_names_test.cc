#include "platform/file_names.h"

#include <gtest/gtest.h>

namespace {

// The one ".." test behind both checks of a config set, open_beneath and
// pack's refusal: a component is exactly "..", wherever it stands.
TEST(LeavesDirectoryTest, ExactlyTheNamesWithADotDotComponent) {
  struct Case {
    const char* name;
    bool leaves;
  };
  const Case cases[] = {
      {"..", true},          {"../x", true},       {"a/../../x", true}, {"a/..", true},
      {"/../x", true},       {"a//../x", true},    {"x", false},        {"", false},
      {"...", false},        {"..x", false},       {"x..", false},      {"a/.../b", false},
      {".", false},          {"./x", false},       {"/x", false},       {"a/b/", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ostrel_wifi::platform::leaves_directory(c.name), c.leaves) << "name: \"" << c.name << "\"";
  }
}

}  // namespace
