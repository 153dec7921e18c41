// The floor record's place, its encoding, the keys digest and its bounded
// reader.

#include "common/floor_format.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "common/small_files.h"
#include "files.h"

namespace {

using ostrel_wifi::common::ConfigFloor;
using ostrel_wifi::common::decode_floor_record;
using ostrel_wifi::common::encode_floor_record;
using ostrel_wifi::common::floor_record_path;
using ostrel_wifi::common::keys_digest;

// The record is named after the set's last path component, as a dot, the name and ".floor", and
// sits in that component's parent. Trailing slashes are dropped however many there are, while
// slashes inside the path stay as given: "/r//data/vendor/firmware/wifi//" keeps its "//" after
// "/r". A path that leaves no name to build on (empty, "/", or one ending in "." or "..") gives an
// empty string.
TEST(FloorRecordPath, BesideTheSetInItsParent) {
  const struct {
    const char* target;
    const char* record;
  } cases[] = {
      {"/data/vendor/firmware/wifi/", "/data/vendor/firmware/.wifi.floor"},
      {"/data/vendor/firmware/wifi", "/data/vendor/firmware/.wifi.floor"},
      {"/r//data/vendor/firmware/wifi//", "/r//data/vendor/firmware/.wifi.floor"},
      {"/wifi/", "/.wifi.floor"},
      {"wifi/", ".wifi.floor"},
      {"a/b/", "a/.b.floor"},
      {"", ""},
      {"/", ""},
      {"./", ""},
      {"a/../", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(floor_record_path(c.target), c.record) << c.target;
}

// The digest as sha256sum computes it of the listed ids, independently.
std::string listed_digest(const std::string& listed) {
  test_support::TempDir dir;
  test_support::write_file(dir / "ids", listed);
  return test_support::sha256sum_of(dir / "ids");
}

TEST(KeysDigest, SortedDistinctHexIdsEachOnALine) {
  const std::string a("\x01\x02\x03\x04\x05\x06\x07\x08", 8);
  // The bytes from 0x80 up matter where char is signed: read as signed, 0xfe would sort before
  // 0x01 and could widen when printed as hex.
  const std::string b("\xfe\xdc\xba\x98\x76\x54\x32\x10", 8);
  const std::string expected = listed_digest("0102030405060708\nfedcba9876543210\n");
  EXPECT_EQ(keys_digest({a, b}), expected);
  EXPECT_EQ(keys_digest({b, a}), expected);
  // The repeated id must add no second line, so the digest depends on the set of keys and not on
  // how they were listed.
  EXPECT_EQ(keys_digest({b, a, b}), expected);
  EXPECT_EQ(keys_digest({a}), listed_digest("0102030405060708\n"));
  EXPECT_NE(keys_digest({a}), keys_digest({b}));
}

// The record starts zeroed because strncpy writes no terminator when the source fills all 64
// characters; the NUL after a full digest comes from the initialisation.
ostrel_wifi_floor_record record_of(uint32_t version, const std::string& sha256,
                                   const std::string& keys) {
  ostrel_wifi_floor_record record = {};
  record.config_version = version;
  std::strncpy(record.config_info_sha256, sha256.c_str(), 64);
  std::strncpy(record.keys_digest, keys.c_str(), 64);
  return record;
}

const std::string kSha256(64, 'a');
// The two halves differ, so a digest that is cut short or has its halves swapped does not compare
// equal.
const std::string kKeys = std::string(32, '0') + std::string(32, 'f');

TEST(FloorRecordEncoding, DecodesWhatItEncodes) {
  for (const auto& written : {record_of(105, kSha256, kKeys), record_of(0, kSha256, ""),
                              record_of(4294967295u, kSha256, kKeys)}) {
    // The version 7 and the digest of 'b' differ from every record written above, so a decoder
    // that returned true without filling these fields would fail the comparisons.
    ostrel_wifi_floor_record read = record_of(7, std::string(64, 'b'), "");
    ASSERT_TRUE(decode_floor_record(encode_floor_record(written), &read));
    EXPECT_EQ(read.config_version, written.config_version);
    EXPECT_STREQ(read.config_info_sha256, written.config_info_sha256);
    EXPECT_STREQ(read.keys_digest, written.keys_digest);
  }
  // The message's own encoding, as another writer would make it.
  ConfigFloor message;
  message.set_config_version(3);
  message.set_config_info_sha256(kSha256);
  // Left uninitialised: the message sets no keys digest, so the empty string expected below has to
  // be written by the decoder.
  ostrel_wifi_floor_record read;
  ASSERT_TRUE(decode_floor_record(message.SerializeAsString(), &read));
  EXPECT_EQ(read.config_version, 3u);
  EXPECT_STREQ(read.keys_digest, "");
}

TEST(FloorRecordEncoding, RefusesWhatIsNoRecord) {
  // Each change starts from a complete, valid message, so a refusal is due to that one change.
  // Clearing the version is not the same as storing 0: the round trip above accepts a version of
  // 0, while a message without the field is refused. The 64 NUL bytes have the right length, so a
  // check of length alone would let them through.
  const auto encoded = [](auto change) {
    ConfigFloor message;
    message.set_config_version(5);
    message.set_config_info_sha256(kSha256);
    message.set_keys_digest(kKeys);
    change(&message);
    return message.SerializeAsString();
  };
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"not an encoding", "\xff\xff\xff"},
      {"no version", encoded([](ConfigFloor* m) { m->clear_config_version(); })},
      {"no sha256", encoded([](ConfigFloor* m) { m->clear_config_info_sha256(); })},
      {"short sha256",
       encoded([](ConfigFloor* m) { m->set_config_info_sha256(std::string(63, 'a')); })},
      {"upper-case sha256",
       encoded([](ConfigFloor* m) { m->set_config_info_sha256(std::string(64, 'A')); })},
      {"sha256 with a NUL",
       encoded([](ConfigFloor* m) { m->set_config_info_sha256(std::string(64, '\0')); })},
      {"long keys digest",
       encoded([](ConfigFloor* m) { m->set_keys_digest(std::string(65, 'a')); })},
      {"keys digest not hex",
       encoded([](ConfigFloor* m) { m->set_keys_digest(std::string(64, 'g')); })},
  };
  for (const auto& c : cases) {
    ostrel_wifi_floor_record read;
    EXPECT_FALSE(decode_floor_record(c.bytes, &read)) << c.what;
  }
}

TEST(FloorRecordEncoding, ValidatesWhatAStoreGives) {
  EXPECT_TRUE(ostrel_wifi::common::is_valid_floor_record(record_of(1, kSha256, kKeys)));
  EXPECT_TRUE(ostrel_wifi::common::is_valid_floor_record(record_of(1, kSha256, "")));
  EXPECT_FALSE(ostrel_wifi::common::is_valid_floor_record(record_of(1, "", kKeys)));
  ostrel_wifi_floor_record unterminated = record_of(1, kSha256, kKeys);
  // Fills the array to its last byte, terminator included. Since 'a' is a valid hex digit, the
  // missing NUL is the only thing left to refuse.
  std::memset(unterminated.keys_digest, 'a', sizeof unterminated.keys_digest);
  EXPECT_FALSE(ostrel_wifi::common::is_valid_floor_record(unterminated));
}

TEST(FloorRecordFile, ReadUpToItsBound) {
  test_support::TempDir dir;
  std::string bytes;
  // The bound is inclusive: exactly kMaxFloorRecordFileSize bytes are read whole, and one byte
  // more fails with EFBIG.
  test_support::write_file(dir / "at_bound", std::string(kMaxFloorRecordFileSize, 'x'));
  EXPECT_TRUE(
      ostrel_wifi::common::read_floor_record_file(AT_FDCWD, (dir / "at_bound").c_str(), &bytes));
  EXPECT_EQ(bytes.size(), kMaxFloorRecordFileSize);
  test_support::write_file(dir / "past", std::string(kMaxFloorRecordFileSize + 1, 'x'));
  errno = 0;
  EXPECT_FALSE(
      ostrel_wifi::common::read_floor_record_file(AT_FDCWD, (dir / "past").c_str(), &bytes));
  EXPECT_EQ(errno, EFBIG);
  // The link's target is the file that was just read successfully, so the refusal concerns the
  // link itself and not what it leads to.
  ASSERT_EQ(symlink("at_bound", (dir / "link").c_str()), 0);
  EXPECT_FALSE(
      ostrel_wifi::common::read_floor_record_file(AT_FDCWD, (dir / "link").c_str(), &bytes));
  EXPECT_EQ(errno, ELOOP);
  // A FIFO without a writer blocks a plain open for reading, so the reader must return with EINVAL
  // here and not wait; otherwise the test would hang.
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  EXPECT_FALSE(
      ostrel_wifi::common::read_floor_record_file(AT_FDCWD, (dir / "fifo").c_str(), &bytes));
  EXPECT_EQ(errno, EINVAL);
}

}  // namespace
