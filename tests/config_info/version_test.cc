/*
 * A version is asked for in two ways, by the path of the config-info file with
 * get_config_version() and by its directory with get_ostrel_vendor_wifi_config_version(), which
 * puts the file name straight after the directory string. Both give the stored 32 bits, or
 * kNoConfigVersion when there is no version to give. That one value covers a file without a
 * version and a file that does not load, and the log tells them apart: the first is silent, the
 * second leaves one line. Tests therefore check value and lines together, with a capture opened
 * after the files are arranged.
 */
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "descriptor_checked_test.h"
#include "fixtures.h"
#include "ostrel_wifi_firmware_config.h"

namespace {

using test_support::DescriptorCheckedTest;
using test_support::encode_config_info;
using test_support::error_line;
using test_support::LogCapture;
using test_support::read_error_line;
using test_support::TempDir;
using test_support::write_file;
using Lines = std::vector<std::string>;

class VersionTest : public DescriptorCheckedTest {
 protected:
  TempDir dir_;
};

TEST_F(VersionTest, StoredBitsComeBackUnchanged) {
  // The values sit at the edges of the range and on both sides of the sign bit, where a detour
  // through a signed type would show.
  for (uint32_t version : {0u, 1u, 42u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFEu, 0xFFFFFFFFu}) {
    SCOPED_TRACE(version);
    write_file(dir_ / kConfigInfoFileName, encode_config_info(version, {{"a", "b"}}));
    LogCapture log;

    EXPECT_EQ(get_config_version(dir_ / kConfigInfoFileName), version);
    EXPECT_EQ(get_ostrel_vendor_wifi_config_version(dir_.path().c_str()), version);
    EXPECT_EQ(log.lines(), Lines{});
  }
}

TEST_F(VersionTest, UnsetVersionIsNoVersionWithoutALine) {
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty file", ""},
      {"entries but no version", encode_config_info(std::nullopt, {{"a", "b"}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write_file(dir_ / kConfigInfoFileName, c.bytes);
    LogCapture log;

    EXPECT_EQ(get_config_version(dir_ / kConfigInfoFileName), kNoConfigVersion);
    EXPECT_EQ(log.lines(), Lines{});
  }
}

TEST_F(VersionTest, UnloadableFileIsNoVersionAfterTheLoaderLine) {
  // 0x08 is the tag of field 1 as a varint with no value after it, so the parse fails at the end
  // of the input.
  write_file(dir_ / "bad.pb", std::string("\x08", 1));
  const struct {
    const char* what;
    std::string path;
    int error;
  } cases[] = {
      {"missing", dir_ / "absent.pb", ENOENT},
      {"empty path", "", ENOENT},
      {"directory", dir_.path(), EISDIR},
      {"not an encoding", dir_ / "bad.pb", EBADMSG},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LogCapture log;
    // Cleared so that the errno in the line can come only from this load.
    errno = 0;

    EXPECT_EQ(get_config_version(c.path), kNoConfigVersion);
    EXPECT_EQ(log.lines(), Lines{read_error_line(c.path, c.error)});
  }
}

TEST_F(VersionTest, DirectoryWithoutTrailingSlashIsFusedWithTheFileName) {
  write_file(dir_ / "sub/" + kConfigInfoFileName, encode_config_info(3));
  // Without the slash the joined path is sub followed directly by the file name, not the file
  // inside sub, so the version 3 written there is not found.
  const std::string dir = dir_ / "sub";
  LogCapture log;

  EXPECT_EQ(get_ostrel_vendor_wifi_config_version(dir.c_str()), kNoConfigVersion);
  EXPECT_EQ(log.lines(), Lines{read_error_line(dir + kConfigInfoFileName, ENOENT)});

  // The fused name is a file of its own, in the parent directory.
  write_file(dir + kConfigInfoFileName, encode_config_info(8));
  // Version 8 and not 3 shows which of the two files was read.
  EXPECT_EQ(get_ostrel_vendor_wifi_config_version(dir.c_str()), 8u);
}

TEST_F(VersionTest, EmptyDirectoryNamesTheFileInTheWorkingDirectory) {
  write_file(dir_ / kConfigInfoFileName, encode_config_info(12));
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(chdir(dir_.path().c_str()), 0);

  // The working directory belongs to the whole process, so the result is only stored here and is
  // checked after the old directory is back.
  const uint32_t version = get_ostrel_vendor_wifi_config_version("");

  ASSERT_EQ(chdir(previous), 0);
  EXPECT_EQ(version, 12u);
}

TEST_F(VersionTest, NullDirectoryIsNoVersionWithOneLine) {
  LogCapture log;

  EXPECT_EQ(get_ostrel_vendor_wifi_config_version(nullptr), kNoConfigVersion);
  EXPECT_EQ(log.lines(), Lines{error_line("wifi firmware config version: no directory given.")});
}

TEST_F(VersionTest, ReplacedFileGivesTheNewVersion) {
  const std::string path = dir_ / kConfigInfoFileName;
  write_file(path, encode_config_info(1));
  ASSERT_EQ(get_config_version(path), 1u);

  write_file(path, encode_config_info(2));
  EXPECT_EQ(get_config_version(path), 2u);

  // A version read earlier is not remembered: with the file gone the answer is kNoConfigVersion
  // and the loader's line for ENOENT.
  ASSERT_EQ(unlink(path.c_str()), 0);
  LogCapture log;
  EXPECT_EQ(get_config_version(path), kNoConfigVersion);
  EXPECT_EQ(log.lines(), Lines{read_error_line(path, ENOENT)});
}

}  // namespace
