/*
 * Each test writes bytes under a temporary directory of its own, loads them by path with
 * get_firmware_config_info(), and looks at the parsed message, at the captured log, or at both. A
 * load that fails gives no value and exactly one read-error line, made of the path and an errno
 * value. The accepted inputs mark how lenient the parse is: an empty file, undeclared fields and
 * names in arbitrary bytes all load without a line. The fixture's log runs for the whole test, so
 * a test that loads several bad files in turn opens a capture for each.
 */
#include <unistd.h>

#include <cerrno>
#include <string>

#include <gtest/gtest.h>

#include "descriptor_checked_test.h"
#include "fixtures.h"
#include "ostrel_wifi_firmware_config.h"

namespace {

using test_support::DescriptorCheckedTest;
using test_support::encode_config_info;
using test_support::LogCapture;
using test_support::read_error_line;
using test_support::TempDir;
using test_support::write_file;
using Lines = std::vector<std::string>;

class LoaderTest : public DescriptorCheckedTest {
 protected:
  TempDir dir_;
  LogCapture log_;
};

TEST_F(LoaderTest, ParsesVersionAndEntriesInStoredOrder) {
  const std::string path = dir_ / kConfigInfoFileName;
  // The name b.bin is listed twice on purpose: entries are neither merged nor sorted, so index 2
  // must be the second b.bin, with checksum 33.
  write_file(path, encode_config_info(7, {{"b.bin", "11"}, {"a/c.bin", "22"}, {"b.bin", "33"}}));

  const auto info = get_firmware_config_info(path);

  ASSERT_TRUE(info.has_value());
  EXPECT_TRUE(info->has_config_version());
  EXPECT_EQ(info->config_version(), 7u);
  ASSERT_EQ(info->config_files_size(), 3);
  EXPECT_EQ(info->config_files(0).file_name(), "b.bin");
  EXPECT_EQ(info->config_files(0).sha1_checksum(), "11");
  EXPECT_EQ(info->config_files(1).file_name(), "a/c.bin");
  EXPECT_EQ(info->config_files(2).sha1_checksum(), "33");
  EXPECT_EQ(log_.lines(), Lines{});
}

TEST_F(LoaderTest, EmptyFileIsAMessageWithNothingSet) {
  const std::string path = dir_ / "empty.pb";
  write_file(path, "");

  const auto info = get_firmware_config_info(path);

  ASSERT_TRUE(info.has_value());
  // Zero bytes are a valid protobuf encoding with no fields, so an absent version has to stay
  // distinct from a stored 0.
  EXPECT_FALSE(info->has_config_version());
  EXPECT_EQ(info->config_files_size(), 0);
  EXPECT_EQ(log_.lines(), Lines{});
}

TEST_F(LoaderTest, AcceptsFieldsTheSchemaDoesNotDeclare) {
  // version 5, then field 15 (varint 1) and field 16 (bytes "xyz").
  const std::string path = dir_ / "extra.pb";
  // A tag is the field number times 8 plus the wire type: 0x78 is 120 = 15 * 8 + 0, and 0x82 0x01
  // is the varint 2 + 1 * 128 = 130 = 16 * 8 + 2. The length 10 is given explicitly, the count of
  // bytes and not of source characters.
  write_file(path, std::string("\x08\x05\x78\x01\x82\x01\x03xyz", 10));

  const auto info = get_firmware_config_info(path);

  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->config_version(), 5u);
  EXPECT_EQ(log_.lines(), Lines{});
}

TEST_F(LoaderTest, AcceptsNamesThatAreNotUtf8) {
  // 0xff and 0xfe never occur in UTF-8, and 0x80 is a continuation byte with nothing before it.
  // The checksum below, a lone 0xc3, is a lead byte without its continuation.
  const std::string name("\xff\xfe/\x80.bin", 8);
  const std::string path = dir_ / "bytes.pb";
  write_file(path, encode_config_info(std::nullopt, {{name, std::string("\xc3", 1)}}));

  const auto info = get_firmware_config_info(path);

  ASSERT_TRUE(info.has_value());
  ASSERT_EQ(info->config_files_size(), 1);
  EXPECT_EQ(info->config_files(0).file_name(), name);
  EXPECT_EQ(log_.lines(), Lines{});
}

TEST_F(LoaderTest, MissingFileLogsEnoent) {
  const std::string path = dir_ / "absent.pb";

  EXPECT_FALSE(get_firmware_config_info(path).has_value());
  EXPECT_EQ(log_.lines(), Lines{read_error_line(path, ENOENT)});
}

TEST_F(LoaderTest, DirectoryFailsToRead) {
  // On Linux a directory can be opened for reading and it is the read that fails with EISDIR, so
  // this covers an error after a successful open.
  EXPECT_FALSE(get_firmware_config_info(dir_.path()).has_value());
  EXPECT_EQ(log_.lines(), Lines{read_error_line(dir_.path(), EISDIR)});
}

TEST_F(LoaderTest, SymbolicLinkAsLastComponentIsRefusedEvenToAValidFile) {
  const std::string target = dir_ / "real.pb";
  const std::string link = dir_ / kConfigInfoFileName;
  // The target would load by its own name, so a refusal can come only from the link.
  write_file(target, encode_config_info(3));
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);

  EXPECT_FALSE(get_firmware_config_info(link).has_value());
  EXPECT_EQ(log_.lines(), Lines{read_error_line(link, ELOOP)});
}

TEST_F(LoaderTest, SymbolicLinksAmongDirectoriesAreFollowed) {
  write_file(dir_ / "real/" + kConfigInfoFileName, encode_config_info(9));
  // Only the last component may not be a link; here the link stands in the middle of the path, and
  // the file at its end is a regular one.
  ASSERT_EQ(symlink((dir_ / "real").c_str(), (dir_ / "linked").c_str()), 0);

  const auto info = get_firmware_config_info(dir_ / "linked/" + kConfigInfoFileName);

  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->config_version(), 9u);
  EXPECT_EQ(log_.lines(), Lines{});
}

// The parser reports through its result alone; the line says EBADMSG, not
// whatever errno the thread held before.
TEST_F(LoaderTest, InvalidEncodingLogsTheReadErrorLineWithEbadmsg) {
  // Field 2 (0x12) promises 5 bytes and has 2; a tag of 0x00 names field 0; 0xff has its
  // continuation bit set and nothing after it, once as a value and once inside an entry of length
  // 1. The first literal is split in two because \x05ab would be read as a single escape.
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"length past the end", std::string("\x12\x05"
                                          "ab",
                                          4)},
      {"field number zero", std::string("\x00\x01", 2)},
      {"truncated varint", std::string("\x08\xff", 2)},
      {"entry that is not a message", std::string("\x12\x01\xff", 3)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir_ / "bad.pb";
    write_file(path, c.bytes);
    LogCapture log;
    // A stale value unlike EBADMSG: if the loader printed the errno it found, the line would
    // differ.
    errno = EXDEV;

    EXPECT_FALSE(get_firmware_config_info(path).has_value());
    EXPECT_EQ(log.lines(), Lines{read_error_line(path, EBADMSG)});
  }
}

TEST_F(LoaderTest, ReadsTheFileAfreshOnEveryCall) {
  const std::string path = dir_ / kConfigInfoFileName;
  write_file(path, encode_config_info(1));
  ASSERT_EQ(get_firmware_config_info(path)->config_version(), 1u);

  write_file(dir_ / "next.pb", encode_config_info(2, {{"x", "y"}}));
  // The rename puts another inode under the same path, so a descriptor or a message kept from the
  // first call would still say version 1.
  ASSERT_EQ(rename((dir_ / "next.pb").c_str(), path.c_str()), 0);
  const auto info = get_firmware_config_info(path);

  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->config_version(), 2u);
  EXPECT_EQ(info->config_files_size(), 1);
}

TEST_F(LoaderTest, PathEndsAtItsFirstNulByte) {
  const std::string path = dir_ / kConfigInfoFileName;
  write_file(path, encode_config_info(4));

  // The explicit length 8 keeps the NUL and the seven letters in the string; without it the
  // literal would end at the NUL and add nothing to the path.
  const auto info = get_firmware_config_info(path + std::string("\0ignored", 8));

  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->config_version(), 4u);
}

}  // namespace
