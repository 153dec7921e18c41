// The count of config_files entries that bounds a config-info file before
// it is parsed, against the parser of the protobuf runtime this build links
// (the suite runs against 3.21 and against 6.33): for the fuzz targets'
// seeds and for tags of every length up to 10 bytes, the count is the
// parser's where it parses, and never below what it made where it refuses;
// and a file past the bound, whatever the tag's encoding, is refused
// unparsed.

#include <fcntl.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/small_files.h"
#include "files.h"
#include "ostrel_wifi_firmware_config.h"

namespace {

using ostrel_wifi::common::count_config_file_entries;

// What the parser makes of bytes: whether it parses, and the entries the
// message holds either way (a refused parse leaves what it made).
struct Parsed {
  bool ok;
  size_t entries;
};

Parsed parse(const std::string& bytes) {
  FirmwareConfigInfo info;
  const bool ok = info.ParseFromString(bytes);
  return {ok, static_cast<size_t>(info.config_files_size())};
}

void expect_count_agrees(const std::string& bytes, bool exact = false) {
  const Parsed parsed = parse(bytes);
  const size_t counted = count_config_file_entries(bytes);
  if (parsed.ok || exact) {
    EXPECT_EQ(counted, parsed.entries);
  } else {
    EXPECT_GE(counted, parsed.entries);
  }
}

// value as a varint of exactly length bytes (the last without its
// continuation bit; bits past 7 * length are dropped).
std::string varint_of_length(uint64_t value, int length) {
  std::string out;
  for (int i = 0; i < length; ++i) {
    const uint64_t bits = i * 7 < 64 ? (value >> (i * 7)) & 0x7F : 0;
    out.push_back(static_cast<char>(bits | (i + 1 < length ? 0x80 : 0)));
  }
  return out;
}

std::string varint(uint64_t value) {
  int length = 1;
  while (length < 10 && (value >> (7 * length)) != 0) ++length;
  return varint_of_length(value, length);
}

// What follows a tag of this wire type: a value, a group's end, or nothing.
std::string after_tag(uint32_t tag) {
  switch (tag & 7) {
    case 0: return "\x01";
    case 1: return std::string(8, 'x');
    case 2: return std::string("\x00", 1);
    case 3: return varint((tag & ~7u) | 4);
    case 5: return std::string(4, 'x');
    default: return std::string();
  }
}

TEST(ConfigFileEntriesTest, TheCountIsTheParsersForEveryFuzzSeed) {
  size_t seeds = 0;
  for (const auto& target : std::filesystem::directory_iterator(FUZZ_CORPUS_DIR)) {
    for (const auto& seed : std::filesystem::directory_iterator(target.path())) {
      SCOPED_TRACE(seed.path().string());
      expect_count_agrees(test_support::read_file(seed.path().string()));
      ++seeds;
    }
  }
  EXPECT_GT(seeds, 50u);
}

TEST(ConfigFileEntriesTest, TheCountIsTheParsersForTagsOfEveryLength) {
  const std::string entry("\x12\x00", 2);
  // 32-bit tags: config_files (2, length-delimited) and its neighbours,
  // field 2 in every other wire type, field 0, the largest field number.
  std::vector<uint32_t> tags = {0x0a, 0x08, 0x1a, 0x22, (0x1FFFFFFFu << 3) | 2};
  for (uint32_t wire = 0; wire < 8; ++wire) tags.push_back((2 << 3) | wire);
  for (uint32_t wire = 0; wire < 8; ++wire) tags.push_back(wire);
  size_t taken_as_entries = 0;
  for (const uint32_t tag : tags) {
    // Bits past the low 32, which the parser drops from a tag.
    for (const uint64_t high :
         {uint64_t{0}, uint64_t{1}, uint64_t{7}, uint64_t{0xF}, uint64_t{0x7FFFFFFF}}) {
      for (int length = 1; length <= 10; ++length) {
        const uint64_t value = tag | (high << 32);
        if (length * 7 < 64 && (value >> (length * 7)) != 0) continue;  // does not fit
        const std::string encoded = varint_of_length(value, length);
        SCOPED_TRACE("tag " + std::to_string(tag) + " high " + std::to_string(high) + " length " +
                     std::to_string(length));
        for (const std::string& bytes :
             {encoded + after_tag(tag), entry + encoded + after_tag(tag) + entry, entry + encoded,
              encoded.substr(0, encoded.size() - 1)}) {
          expect_count_agrees(bytes, true);
        }
        if (tag == 0x12 && parse(encoded + after_tag(tag)).entries == 1) ++taken_as_entries;
      }
    }
  }
  // Both runtimes take a config_files tag of 1 to 5 bytes (a 5-byte one
  // also with bits past the low 32, 1 and 7 here), and none longer.
  EXPECT_EQ(taken_as_entries, 5u + 2);
}

TEST(ConfigFileEntriesTest, AFilePastTheBoundIsRefusedUnparsedWhateverTheTagsEncoding) {
  const test_support::TempDir dir;
  const std::string path = dir / kConfigInfoFileName;
  for (int length = 1; length <= 5; ++length) {
    for (const uint64_t high : {uint64_t{0}, uint64_t{7}}) {
      if (high != 0 && length < 5) continue;
      const std::string tag = varint_of_length(0x12 | (high << 32), length);
      SCOPED_TRACE(length);
      ASSERT_EQ(parse(tag + std::string(1, '\0')).entries, 1u);
      for (const size_t entries : {kMaxConfigFileEntries, kMaxConfigFileEntries + 1}) {
        std::string bytes("\x08\x01", 2);
        for (size_t i = 0; i < entries; ++i) bytes += tag + std::string(1, '\0');
        test_support::write_file(path, bytes);
        std::string read;
        errno = 0;
        const bool ok = ostrel_wifi::common::read_config_info_file(AT_FDCWD, path.c_str(), &read);
        EXPECT_EQ(ok, entries == kMaxConfigFileEntries);
        if (!ok) {
          EXPECT_EQ(errno, EFBIG);
        }
      }
    }
  }
}

}  // namespace
