// Opened sets whose memory files cannot be made: the process out of
// descriptors (EMFILE, ENFILE) is OSTREL_WIFI_CHECK_NO_DESCRIPTOR, memory
// running out (ENOMEM) OSTREL_WIFI_CHECK_NO_MEMORY, each with its line,
// never a listed file that cannot be read; and a listed file's own
// descriptor that cannot be made is -1 with that errno, while the set
// stays as it was.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "descriptor_checked_test.h"
#include "fixtures.h"
#include "handed_over.h"
#include "injected_faults.h"
#include "ostrel_wifi_firmware_config.h"
#include "signed_set.h"

namespace {

using test_support::error_line;
using test_support::g_faults;
using test_support::LogCapture;
using test_support::SignedSet;
using Lines = std::vector<std::string>;

// Keeps a signed set of version 5 on disk and makes the creation of memory files fail through
// g_faults. The faults are global to the process, so TearDown() puts them back to their defaults
// before the base's TearDown() runs, and no test inherits those of the one before.
class OpenedSetFaultsTest : public test_support::DescriptorCheckedTest {
 protected:
  void SetUp() override {
    set_.write_signed(5);
    DescriptorCheckedTest::SetUp();
  }
  void TearDown() override {
    g_faults = test_support::Faults();
    DescriptorCheckedTest::TearDown();
  }
  // Fails the k-th memory file made from now on, and every later one.
  static void fail_memory_files_from(int k, int error) {
    // Counting starts again at zero, so k is relative to this call and not to memory files made
    // earlier in the process. With k = 1 the very next one fails; a memfd_fail_from of 0, as the
    // tests set it afterwards, turns the fault off.
    g_faults.memfd_calls = 0;
    g_faults.memfd_fail_from = k;
    g_faults.memfd_error = error;
  }
  // The line logged for a listed file once it has been read and its digests made, so its presence
  // shows how far the open got.
  std::string checksum_line(const std::string& name) const {
    return test_support::digests_line(set_.dir() + name);
  }

  SignedSet set_;
};

// An open makes its memory files in a fixed order: one for the listed files together, one for the
// config-info file, one for the signature file. Failing the first stops before any listed file is
// read, so there is no checksum line and both verdicts are kNotChecked. Failing the second or
// third comes after both files were read and found intact, so both checksum lines precede the
// error.
TEST_F(OpenedSetFaultsTest, AMemoryFileThatCannotBeMadeIsSaidForWhatItIs) {
  const std::string info = set_.info_path();
  const struct {
    const char* what;
    int memory_file;  // which of the open's memory files fails
    int error;
    int reason;
    Lines lines;
  } cases[] = {
      {"the listed files', out of descriptors",
       1,
       EMFILE,
       OSTREL_WIFI_CHECK_NO_DESCRIPTOR,
       {error_line("authenticity check: cannot keep a copy of config set in " + set_.dir() +
                   ": Too many open files.")}},
      {"the listed files', the system out of descriptors",
       1,
       ENFILE,
       OSTREL_WIFI_CHECK_NO_DESCRIPTOR,
       {error_line("authenticity check: cannot keep a copy of config set in " + set_.dir() +
                   ": Too many open files in system.")}},
      {"the listed files', out of memory",
       1,
       ENOMEM,
       OSTREL_WIFI_CHECK_NO_MEMORY,
       {error_line("authenticity check: cannot keep a copy of config set in " + set_.dir() +
                   ": Cannot allocate memory.")}},
      {"the config-info file's",
       2,
       EMFILE,
       OSTREL_WIFI_CHECK_NO_DESCRIPTOR,
       {checksum_line("a.bin"), checksum_line("sub/b.bin"),
        error_line("authenticity check: cannot keep a copy of " + info +
                   ": Too many open files.")}},
      {"the signature file's",
       3,
       ENOMEM,
       OSTREL_WIFI_CHECK_NO_MEMORY,
       {checksum_line("a.bin"), checksum_line("sub/b.bin"),
        error_line("authenticity check: cannot keep a copy of " + info +
                   ".sig: Cannot allocate memory.")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LogCapture log;
    std::vector<ostrel_wifi::FileVerdict> verdicts;
    ostrel_wifi::SetRules rules;
    rules.keys_dir = set_.keys_dir();
    ostrel_wifi::CheckReport report;
    fail_memory_files_from(c.memory_file, c.error);
    const ostrel_wifi::ConfigSet opened = ostrel_wifi::open_config_set(
        set_.dir(), rules,
        [&](const ConfigFile&, const std::string&, ostrel_wifi::FileVerdict verdict) {
          verdicts.push_back(verdict);
        },
        &report);
    // Switched off as soon as the open returns, so that nothing the checks below do can run into
    // the fault.
    g_faults.memfd_fail_from = 0;
    EXPECT_FALSE(opened);
    EXPECT_EQ(report.reason, c.reason);
    // No listed file is blamed: each was read whole, or none was opened.
    EXPECT_EQ(report.file_index, SIZE_MAX);
    const ostrel_wifi::FileVerdict each = c.memory_file == 1 ? ostrel_wifi::FileVerdict::kNotChecked
                                                             : ostrel_wifi::FileVerdict::kIntact;
    EXPECT_EQ(verdicts, (std::vector<ostrel_wifi::FileVerdict>{each, each}));
    // The expected lines are the whole text in order; with a report given, the failure's own line
    // is in its message and not in the log.
    test_support::expect_handed_over(log.lines(), report.message, c.lines);
    // When the third memory file fails, the two made before it have to be closed by the failed
    // open.
    expect_descriptors_as_before();
  }
}

TEST_F(OpenedSetFaultsTest, TheSameForAnUnsignedSet) {
  for (const int error : {EMFILE, ENOMEM}) {
    SCOPED_TRACE(strerror(error));
    test_support::TempDir dir;
    test_support::write_file(dir / "a.bin", "alpha");
    test_support::write_file(
        dir / kConfigInfoFileName,
        test_support::encode_config_info(7, {{"a.bin", test_support::sha1sum_of(dir / "a.bin")}}));
    LogCapture log;
    ostrel_wifi_check_failure failure;
    fail_memory_files_from(1, error);
    // An unsigned open meets the same first memory file before it reads a listed file, so the log
    // holds the error line and no checksum line.
    EXPECT_EQ(open_ostrel_vendor_wifi_config_set_unsigned(dir.path().c_str(), &failure), nullptr);
    g_faults.memfd_fail_from = 0;
    EXPECT_EQ(failure.reason,
              error == EMFILE ? OSTREL_WIFI_CHECK_NO_DESCRIPTOR : OSTREL_WIFI_CHECK_NO_MEMORY);
    EXPECT_EQ(failure.file_index, SIZE_MAX);
    EXPECT_EQ(log.lines(),
              Lines{error_line("integrity check: cannot keep a copy of config set in " +
                               dir.path() + ": " + strerror(error) + ".")});
  }
}

TEST_F(OpenedSetFaultsTest, AFilesOwnDescriptorThatCannotBeMadeIsMinusOneWithErrnoAndTriedAgain) {
  LogCapture log;
  // Opened before any fault is set, so the set itself is complete and the loop below touches only
  // the descriptors made later on request.
  const ostrel_wifi::ConfigSet opened(
      open_ostrel_vendor_wifi_config_set(set_.dir().c_str(), set_.keys_dir().c_str(), 0, nullptr));
  ASSERT_TRUE(opened);
  for (const int error : {EMFILE, ENFILE, ENOMEM}) {
    SCOPED_TRACE(strerror(error));
    // Set anew in each round. Both requests below fail, since the fault holds for the first memory
    // file and every later one.
    fail_memory_files_from(1, error);
    errno = 0;
    EXPECT_EQ(opened.file_fd(0), -1);
    EXPECT_EQ(errno, error);
    // Cleared between the two calls, or the errno of file_fd() could pass for that of open_file().
    errno = 0;
    EXPECT_EQ(opened.open_file("sub/b.bin"), -1);
    EXPECT_EQ(errno, error);
  }
  g_faults.memfd_fail_from = 0;
  // The set is as it was: the bytes, and a descriptor once one can be made.
  EXPECT_EQ(opened.file_data(0), "alpha");
  // The earlier failures were not kept as the answer for this file: the same request now makes its
  // descriptor, and the next one returns that same number.
  const int fd = opened.file_fd(0);
  ASSERT_NE(fd, -1);
  EXPECT_EQ(test_support::bytes_at(fd), "alpha");
  EXPECT_EQ(opened.file_fd(0), fd);
  // Unlike the descriptor from file_fd(), which stays with the set, this one belongs to the caller
  // and is closed here.
  const int own = opened.open_file("sub/b.bin");
  ASSERT_NE(own, -1);
  EXPECT_EQ(test_support::bytes_at(own), "beta");
  close(own);
  EXPECT_EQ(log.lines().size(), 2u);  // the checksum lines of the open alone
}

}  // namespace
