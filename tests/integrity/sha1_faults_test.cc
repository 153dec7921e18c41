// The checksum's reads when they are interrupted or come back short, and
// failures of the SHA-1 library, injected through injected_faults.h.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "descriptor_checked_test.h"
#include "fixtures.h"
#include "injected_faults.h"
#include "ostrel_wifi_firmware_config.h"

namespace {

using test_support::DescriptorCheckedTest;
using test_support::error_line;
using test_support::Faults;
using test_support::g_faults;
using test_support::LogCapture;
using test_support::sha1sum_of;
using test_support::TempDir;
using test_support::write_file;
using Lines = std::vector<std::string>;

class Sha1FaultsTest : public DescriptorCheckedTest {
 protected:
  void SetUp() override {
    content_.resize(5000);
    // 1024 is not a multiple of 251 (1024 % 251 is 20), so neighbouring read blocks differ and a
    // block that is dropped, repeated or swapped changes the digest.
    for (size_t i = 0; i < content_.size(); ++i) content_[i] = static_cast<char>(i % 251);
    write_file(path_, content_);
    // Taken before g_faults gets the path, so the reference digest comes from undisturbed reads
    // and its open is not counted in opens_of_path.
    expected_ = sha1sum_of(path_);
    DescriptorCheckedTest::SetUp();
    g_faults = Faults();
    g_faults.path = path_;
  }
  void TearDown() override {
    // Cleared before the base class tears down, so that no injected fault is still armed while it
    // does.
    g_faults = Faults();
    DescriptorCheckedTest::TearDown();
  }

  TempDir dir_;
  // Built from dir_, which therefore has to be declared before it.
  const std::string path_ = dir_ / "config.bin";
  std::string content_;
  std::string expected_;
};

TEST_F(Sha1FaultsTest, ReadsInRequestsOfTheReadBlock) {
  // 5000 bytes are 4 * 1024 + 904. The fifth read returns 904 bytes and the sixth returns 0, yet
  // both still ask for the full 1024.
  EXPECT_EQ(calc_file_sha1checksum(path_), std::optional<std::string>(expected_));
  EXPECT_EQ(g_faults.read_requests, std::vector<size_t>(6, 1024));  // 4 full, 1 short, end
}

TEST_F(Sha1FaultsTest, InterruptionsAreRepeatedWithoutALine) {
  const struct {
    const char* what;
    int open_eintr, read_eintr;
  } cases[] = {{"open", 3, 0}, {"read", 0, 4}, {"both", 2, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    g_faults = Faults();
    g_faults.path = path_;
    g_faults.open_eintr = c.open_eintr;
    g_faults.read_eintr = c.read_eintr;
    LogCapture log;

    EXPECT_EQ(calc_file_sha1checksum(path_), std::optional<std::string>(expected_));
    // Each interrupted open is tried again: 3 interruptions make 4 opens. Interrupted reads are
    // repeated on the same descriptor, so the "read" row still expects 1 open.
    EXPECT_EQ(g_faults.opens_of_path, c.open_eintr + 1);
    EXPECT_EQ(log.lines(), Lines{});
  }
}

TEST_F(Sha1FaultsTest, ShortReadsGiveTheDigestOfTheWholeContent) {
  for (size_t piece : {1, 7, 1000}) {
    SCOPED_TRACE(piece);
    // With pieces of 1 byte the digest is built from 5000 reads. A short read must not be taken
    // for the end of the file.
    g_faults.read_piece = piece;
    LogCapture log;

    EXPECT_EQ(calc_file_sha1checksum(path_), std::optional<std::string>(expected_));
    EXPECT_EQ(log.lines(), Lines{});
  }
}

TEST_F(Sha1FaultsTest, Sha1LibraryFailureGivesNothingWithoutALine) {
  const struct {
    const char* what;
    bool init, update, final_;
    int opens;
  } cases[] = {
      // The digests are set up per file, once it is open.
      {"init", true, false, false, 1},
      {"update", false, true, false, 1},
      {"final", false, false, true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    g_faults = Faults();
    g_faults.path = path_;
    g_faults.fail_init = c.init;
    g_faults.fail_update = c.update;
    g_faults.fail_final = c.final_;
    LogCapture log;

    EXPECT_EQ(calc_file_sha1checksum(path_), std::nullopt);
    EXPECT_EQ(g_faults.opens_of_path, c.opens);
    EXPECT_EQ(log.lines(), Lines{});
    // The file is already open when the SHA-1 call fails, so this catches a failure path that
    // returns without closing it.
    expect_descriptors_as_before();
  }
}

TEST_F(Sha1FaultsTest, VerificationOfAFileWhoseDigestFailsSaysSo) {
  g_faults.fail_update = true;
  LogCapture log;

  EXPECT_FALSE(verify_config_file_integrity(path_, expected_));
  // No read error line comes first, since the file itself was readable; the verification reports
  // the missing digest.
  EXPECT_EQ(log.lines(), Lines{error_line("failed to get sha1checksum for " + path_)});
}

}  // namespace
