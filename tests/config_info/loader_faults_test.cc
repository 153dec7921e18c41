// The loader's reads when they are interrupted (EINTR), come back short, as
// on FUSE and network file systems, or fail part way through the file,
// injected through injected_faults.h.

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "descriptor_checked_test.h"
#include "fixtures.h"
#include "injected_faults.h"
#include "ostrel_wifi_firmware_config.h"

namespace {

using test_support::DescriptorCheckedTest;
using test_support::encode_config_info;
using test_support::Entry;
using test_support::Faults;
using test_support::g_faults;
using test_support::LogCapture;
using test_support::read_error_line;
using test_support::TempDir;
using test_support::write_file;
using Lines = std::vector<std::string>;

class LoaderFaultsTest : public DescriptorCheckedTest {
 protected:
  void SetUp() override {
    // Longer than one read of the loader, so that it takes several.
    for (int i = 0; i < 80; ++i) {
      entries_.push_back({"wlan/file-" + std::to_string(i) + ".bin", std::string(40, 'a' + i % 6)});
    }
    bytes_ = encode_config_info(7, entries_);
    write_file(path_, bytes_);
    DescriptorCheckedTest::SetUp();
  }
  void TearDown() override {
    g_faults = Faults();
    DescriptorCheckedTest::TearDown();
  }

  // Faults on the reads of the config-info file alone.
  Faults faults(int read_eintr, size_t read_piece, std::optional<size_t> read_fail_after,
                int read_error = EIO) const {
    Faults f;
    f.path = path_;
    f.read_eintr = read_eintr;
    f.read_piece = read_piece;
    f.read_fail_after = read_fail_after;
    f.read_error = read_error;
    return f;
  }

  TempDir dir_;
  const std::string path_ = dir_ / kConfigInfoFileName;
  std::vector<Entry> entries_;
  std::string bytes_;
};

TEST_F(LoaderFaultsTest, InterruptedAndShortReadsGiveTheWholeMessage) {
  ASSERT_GT(bytes_.size(), 4096u);
  const struct {
    const char* what;
    int read_eintr;
    size_t read_piece;
  } cases[] = {
      {"interrupted, twice before each of the first two reads", 4, 0},
      {"one byte per read", 0, 1},
      {"short reads, interrupted", 10, 1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    g_faults = faults(c.read_eintr, c.read_piece, std::nullopt);
    LogCapture log;

    const auto info = get_firmware_config_info(path_);

    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->SerializeAsString(), bytes_);
    EXPECT_EQ(log.lines(), Lines{});
    // Every fault was given, and every byte came through the faulted reads.
    EXPECT_EQ(g_faults.read_eintr, 0);
    EXPECT_EQ(g_faults.bytes_read, bytes_.size());
  }
}

// Bytes read before a failure are no message, even where they would parse.
TEST_F(LoaderFaultsTest, ReadThatFailsPartWayGivesNothingAndTheLine) {
  const size_t first_ten_entries =
      encode_config_info(7, std::vector<Entry>(entries_.begin(), entries_.begin() + 10)).size();
  const struct {
    const char* what;
    int read_eintr;
    size_t read_piece;
    size_t fail_after;
    int error;
  } cases[] = {
      {"on the first read", 0, 0, 0, EIO},
      {"after ten entries", 0, 0, first_ten_entries, EIO},
      {"after ten entries in one-byte reads, interrupted", 4, 1, first_ten_entries, ENOTCONN},
      {"after the first full read", 0, 0, 4096, ESTALE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    g_faults = faults(c.read_eintr, c.read_piece, c.fail_after, c.error);
    LogCapture log;

    EXPECT_EQ(get_firmware_config_info(path_), std::nullopt);
    EXPECT_EQ(log.lines(), Lines{read_error_line(path_, c.error)});
    EXPECT_EQ(g_faults.bytes_read, c.fail_after);
    expect_descriptors_as_before();
  }
}

}  // namespace
