#include "platform/file_names.h"

#include <string>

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
      {"..", true},    {"../x", true},    {"a/../../x", true}, {"a/..", true},
      {"/../x", true}, {"a//../x", true}, {"x", false},        {"", false},
      {"...", false},  {"..x", false},    {"x..", false},      {"a/.../b", false},
      {".", false},    {"./x", false},    {"/x", false},       {"a/b/", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ostrel_wifi::platform::leaves_directory(c.name), c.leaves)
        << "name: \"" << c.name << "\"";
  }
}

// The spelling that pack requires and install writes: empty and "."
// components dropped, every other byte kept.
TEST(PlainFormTest, DropsEmptyAndDotComponentsOnly) {
  const struct {
    const char* name;
    const char* plain;
  } cases[] = {
      {"a/b", "a/b"},     {"/a//./b", "a/b"}, {"./x", "x"}, {"x/", "x"},  {"x/.", "x"},
      {".", ""},          {"", ""},           {"//", ""},   {"..", ".."}, {"a/../b", "a/../b"},
      {".x/x.", ".x/x."}, {"a\\b", "a\\b"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ostrel_wifi::platform::plain_form(c.name), c.plain) << "name: \"" << c.name << "\"";
  }
}

}  // namespace
