/*
 * Runs calc_file_sha1checksum on real files and compares the result with published digests or with
 * the system's sha1sum. Successful calls must leave the log empty, while a path that cannot be
 * read gives no value and exactly one line. The fixture supplies a temporary directory and a log
 * capture, and its base class watches the open descriptors.
 */
#include <unistd.h>

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "descriptor_checked_test.h"
#include "fixtures.h"
#include "ostrel_wifi_firmware_config.h"

namespace {

using test_support::DescriptorCheckedTest;
using test_support::error_line;
using test_support::LogCapture;
using test_support::sha1sum_of;
using test_support::TempDir;
using test_support::write_file;
using Lines = std::vector<std::string>;

class Sha1Test : public DescriptorCheckedTest {
 protected:
  // A path in dir_ that does not exist and makes the read error line
  // exactly length bytes long.
  std::string missing_path_for_line_of(size_t length) const {
    // For a line of 255 bytes and a directory path of 30, the name gets 255 - 21 - 30 = 204 bytes.
    // Nothing is subtracted for a separator, so the directory path has to end with its own.
    const size_t name_length = length - strlen("read error for file: ") - dir_.path().size();
    std::string name(name_length, 'n');
    // A last byte unlike the others makes a line that goes wrong at its very end easy to tell.
    name.back() = 'z';
    return dir_ / name;
  }

  TempDir dir_;
  // Lives as long as the fixture, so a check at the end of a test covers the calls of all its
  // rows.
  LogCapture log_;
};

// The examples of FIPS 180.
TEST_F(Sha1Test, StandardExamples) {
  const struct {
    const char* what;
    std::string content;
    const char* sha1;
  } cases[] = {
      {"abc", "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"two blocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {"one million a", std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
      {"empty", "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write_file(dir_ / "f", c.content);
    EXPECT_EQ(calc_file_sha1checksum(dir_ / "f"), std::optional<std::string>(c.sha1));
  }
  EXPECT_EQ(log_.lines(), Lines{});
}

// Sizes around the 1024-byte read block, against the system's sha1sum.
TEST_F(Sha1Test, SizesAroundTheReadBlockMatchSha1sum) {
  // 1023 ends inside the first block, 1024 fills it exactly and needs one more read to find the
  // end, and 1025 leaves a single byte for the second block.
  for (size_t size : {0, 1, 1023, 1024, 1025, 3 * 1024, 100000}) {
    SCOPED_TRACE(size);
    std::string content(size, '\0');
    for (size_t i = 0; i < size; ++i) content[i] = static_cast<char>(i * 131 + size);
    write_file(dir_ / "f", content);
    EXPECT_EQ(calc_file_sha1checksum(dir_ / "f"),
              std::optional<std::string>(sha1sum_of(dir_ / "f")));
  }
  EXPECT_EQ(log_.lines(), Lines{});
}

TEST_F(Sha1Test, SymbolicLinkIsFollowedToItsTarget) {
  write_file(dir_ / "target", "linked content");
  ASSERT_EQ(symlink((dir_ / "target").c_str(), (dir_ / "link").c_str()), 0);

  EXPECT_EQ(calc_file_sha1checksum(dir_ / "link"),
            std::optional<std::string>(sha1sum_of(dir_ / "target")));
}

TEST_F(Sha1Test, UnreadablePathsGiveNothingAndOneLine) {
  const struct {
    const char* what;
    std::string path;
  } cases[] = {
      {"missing", dir_ / "absent"},
      {"empty path", ""},
      {"directory", dir_.path()},
      // Lines of 255, 256 and 257 bytes, around the formatter's short buffer.
      {"line of 255 bytes", missing_path_for_line_of(255)},
      {"line of 256 bytes", missing_path_for_line_of(256)},
      {"line of 257 bytes", missing_path_for_line_of(257)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A capture for each row holds every path to one line of its own.
    LogCapture log;
    EXPECT_EQ(calc_file_sha1checksum(c.path), std::nullopt);
    EXPECT_EQ(log.lines(), Lines{error_line("read error for file: " + c.path)});
  }
}

}  // namespace
