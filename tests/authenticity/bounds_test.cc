// The bounds of what is read: every bounded file at exactly its bound is
// read, one byte more is refused as too large; a config-info file lists at
// most kMaxConfigFileEntries entries, and the worst file within the bounds
// costs little memory.

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "ostrel_wifi_firmware_config.h"
#include "signed_set.h"

namespace {

using test_support::error_line;
using test_support::LogCapture;
using test_support::other_key;
using test_support::read_error_line;
using test_support::signature_by;
using test_support::SignedSet;
using test_support::trusted_key;
using test_support::write_file;
using Lines = std::vector<std::string>;

// A config-info file of exactly size bytes: one entry, its name the filler.
std::string config_info_of_size(size_t size) {
  std::string name(size - 16, 'n');
  std::string encoding = test_support::encode_config_info(1, {{name, "x"}});
  name.resize(name.size() - (encoding.size() - size));
  encoding = test_support::encode_config_info(1, {{name, "x"}});
  EXPECT_EQ(encoding.size(), size);
  return encoding;
}

// The signature file of bytes with the trusted key's signature, padded to
// exactly size bytes by a signature of an untrusted key, which is skipped.
std::string signature_file_of_size(const std::string& bytes, size_t size) {
  const test_support::Signature good = signature_by(trusted_key(), bytes);
  test_support::Signature filler = signature_by(other_key(), bytes);
  filler.signature.assign(size - 32, 'f');
  std::string encoding = test_support::encode_signatures({good, filler});
  filler.signature.resize(filler.signature.size() - (encoding.size() - size));
  encoding = test_support::encode_signatures({good, filler});
  EXPECT_EQ(encoding.size(), size);
  return encoding;
}

// The trusted key's PEM after comment lines that make it exactly size bytes:
// read whole, and then refused for what stands before the block.
std::string key_file_of_size(size_t size) {
  const std::string pem = trusted_key().public_pem();
  std::string filler(size - pem.size(), '#');
  filler.back() = '\n';
  return filler + pem;
}

TEST(BoundsTest, EachBoundedFileIsReadAtItsBoundAndRefusedOneBytePast) {
  const struct {
    const char* what;
    size_t bound;
    // Makes the file of that size in a signed set; then the check's lines.
    std::function<void(SignedSet&, size_t)> arrange;
    std::function<Lines(const SignedSet&)> refused_lines;
    // The check's lines at the bound, when it does not pass there.
    std::function<Lines(const SignedSet&)> at_bound_lines = nullptr;
  } readers[] = {
      {"the config-info file", kMaxConfigInfoFileSize,
       [](SignedSet& s, size_t size) { write_file(s.info_path(), config_info_of_size(size)); },
       [](const SignedSet& s) { return Lines{read_error_line(s.info_path(), EFBIG)}; }},
      {"the signature file", kMaxSignatureFileSize,
       [](SignedSet& s, size_t size) {
         write_file(s.signature_path(), signature_file_of_size(s.write_signed(), size));
       },
       [](const SignedSet& s) {
         return Lines{error_line("authenticity check: signature file " + s.signature_path() +
                                 " read error: File too large.")};
       }},
      {"a key file", kMaxKeyFileSize,
       [](SignedSet& s, size_t size) {
         s.write_signed();
         write_file(s.keys_dir() + "vendor.pem", key_file_of_size(size));
       },
       [](const SignedSet& s) {
         return Lines{error_line("authenticity check: key file " + s.keys_dir() +
                                 "vendor.pem read error: File too large, skipped."),
                      error_line("authenticity check: no trusted key in " + s.keys_dir() + ".")};
       },
       // A key file is nothing but its PEM block, far below the bound: one
       // of that size is read, and refused by what it holds.
       [](const SignedSet& s) {
         return Lines{error_line("authenticity check: key file " + s.keys_dir() +
                                 "vendor.pem holds bytes before its PEM block, skipped."),
                      error_line("authenticity check: no trusted key in " + s.keys_dir() + ".")};
       }},
  };
  for (const auto& r : readers) {
    SCOPED_TRACE(r.what);
    for (const size_t size : {r.bound, r.bound + 1}) {
      SCOPED_TRACE(size);
      SignedSet set;
      r.arrange(set, size);
      LogCapture log;
      if (r.bound == kMaxConfigInfoFileSize) {
        // Read by the loader: at its bound it parses.
        const bool loaded = get_firmware_config_info(set.info_path()).has_value();
        EXPECT_EQ(loaded, size == r.bound);
        EXPECT_EQ(log.lines(), size == r.bound ? Lines{} : r.refused_lines(set));
        continue;
      }
      const bool authentic = verify_ostrel_vendor_wifi_config_authenticity(
          set.dir().c_str(), set.keys_dir().c_str(), 0);
      EXPECT_EQ(authentic, size == r.bound && !r.at_bound_lines);
      if (size == r.bound && r.at_bound_lines) {
        EXPECT_EQ(log.lines(), r.at_bound_lines(set));
      } else if (size == r.bound) {
        EXPECT_EQ(log.lines(), (Lines{test_support::digests_line(set.dir() + "a.bin"),
                                      test_support::digests_line(set.dir() + "sub/b.bin")}));
      } else {
        EXPECT_EQ(log.lines(), r.refused_lines(set));
      }
    }
  }
}

void append_varint(std::string* out, size_t value) {
  for (; value >= 0x80; value >>= 7) out->push_back(static_cast<char>(value | 0x80));
  out->push_back(static_cast<char>(value));
}

// Version 1 and n entries with names of name_size bytes (with 0, entries
// with nothing set, two bytes each), encoded by hand: building the message
// would cost the test the very memory that is measured. Each entry's tag is
// tag: the parser keeps the low 32 bits of a tag, so that 5 bytes with bits
// past them set ("92 80 80 80 10") are as much config_files as "12".
std::string config_info_listing(size_t n, size_t name_size, const std::string& tag = "\x12") {
  std::string entry;
  if (name_size > 0) {
    entry.push_back('\x0a');
    append_varint(&entry, name_size);
    entry.append(name_size, 'n');
  }
  std::string encoded("\x08\x01", 2);
  encoded.reserve(2 + n * (entry.size() + 4));
  for (size_t i = 0; i < n; ++i) {
    encoded += tag;
    append_varint(&encoded, entry.size());
    encoded += entry;
  }
  return encoded;
}

TEST(BoundsTest, AConfigInfoFileListsAtMostTheBoundOfEntries) {
  const test_support::TempDir dir;
  const std::string path = dir / kConfigInfoFileName;
  const std::string long_tag("\x92\x80\x80\x80\x10", 5);
  const struct {
    size_t entries;
    bool loads;
    std::string tag = "\x12";
  } cases[] = {{kMaxConfigFileEntries, true},
               {kMaxConfigFileEntries + 1, false},
               // As many empty entries as fit in the size bound.
               {(kMaxConfigInfoFileSize - 6) / 2, false},
               {kMaxConfigFileEntries, true, long_tag},
               {kMaxConfigFileEntries + 1, false, long_tag},
               {(kMaxConfigInfoFileSize - 6) / 6, false, long_tag}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entries);
    SCOPED_TRACE(c.tag.size());
    const std::string encoding = config_info_listing(c.entries, 0, c.tag);
    ASSERT_LE(encoding.size(), kMaxConfigInfoFileSize);
    write_file(path, encoding);
    LogCapture log;
    const auto info = get_firmware_config_info(path);
    ASSERT_EQ(info.has_value(), c.loads);
    if (c.loads) {
      EXPECT_EQ(static_cast<size_t>(info->config_files_size()), c.entries);
    }
    EXPECT_EQ(log.lines(), c.loads ? Lines{} : Lines{read_error_line(path, EFBIG)});
    // The checks read the file through the same reader.
    EXPECT_EQ(get_ostrel_vendor_wifi_config_version(dir.path().c_str()),
              c.loads ? 1u : kNoConfigVersion);
  }
}

// The resident memory in kB that the process peaked at since the last reset.
long peak_kb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

void reset_peak() {
  std::ofstream clear_refs("/proc/self/clear_refs");
  clear_refs << "5";
}

TEST(BoundsTest, TheWorstConfigInfoFileWithinTheBoundsCostsUnder32MB) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's allocator keeps freed memory and adds its own";
#endif
  const test_support::TempDir dir;
  const std::string path = dir / kConfigInfoFileName;
  const struct {
    const char* what;
    std::string encoding;
  } worst[] = {
      // Refused before it is parsed: it costs its read alone.
      {"the most empty entries that fit", config_info_listing((kMaxConfigInfoFileSize - 6) / 2, 0)},
      {"the most empty entries that fit, each tag in 5 bytes",
       config_info_listing((kMaxConfigInfoFileSize - 6) / 6, 0,
                           std::string("\x92\x80\x80\x80\x10", 5))},
      // Parsed: as many entries as allowed, as large as the size allows.
      {"the most entries, each as large as fits",
       config_info_listing(kMaxConfigFileEntries,
                           kMaxConfigInfoFileSize / kMaxConfigFileEntries - 8)},
  };
  for (const auto& w : worst) {
    SCOPED_TRACE(w.what);
    ASSERT_LE(w.encoding.size(), kMaxConfigInfoFileSize);
    write_file(path, w.encoding);
    LogCapture log;
    malloc_trim(0);  // what earlier cases freed is not there to be reused unseen
    reset_peak();
    const long before = peak_kb();
    ASSERT_GT(before, 0);
    get_config_version(path);
    verify_ostrel_vendor_wifi_config_integrity(dir.path().c_str());
    EXPECT_LT(peak_kb() - before, 32 * 1024);
  }
}

}  // namespace
