// A log sink of the program's own may change errno: after an entry point
// that logged, errno is what the library left, not what the sink set.

#include <cerrno>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "ostrel_wifi_firmware_config.h"

namespace {

int g_lines = 0;

void clobbering_sink(int, const char*, const char*) {
  ++g_lines;
  errno = EDOM;
}

TEST(ErrnoTest, ASinkThatChangesErrnoChangesNothingForTheCaller) {
  const test_support::TempDir dir;
  const std::string missing = dir / "missing";
  const struct {
    const char* what;
    std::function<void()> call;
  } calls[] = {
      {"loader", [&] { get_firmware_config_info(missing); }},
      {"checksum", [&] { calc_file_sha1checksum(missing); }},
      {"one file's integrity", [&] { verify_config_file_integrity(missing, "x"); }},
  };
  for (const auto& c : calls) {
    SCOPED_TRACE(c.what);
    int left = 0;
    {
      test_support::LogCapture quiet;  // a sink that keeps errno
      c.call();
      left = errno;
    }
    set_ostrel_wifi_log_sink(clobbering_sink);
    g_lines = 0;
    c.call();
    const int after_clobbering = errno;
    set_ostrel_wifi_log_sink(nullptr);
    EXPECT_GT(g_lines, 0);
    EXPECT_NE(left, EDOM);
    EXPECT_EQ(after_clobbering, left);
  }
}

}  // namespace
