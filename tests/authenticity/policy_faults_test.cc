// Reads of a signed set, faulted or recorded through injected_faults.h: a
// policy file that cannot be read fails the check, whatever the keys and
// signatures say; a listed file is read no further than its recorded size
// allows.

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "descriptor_checked_test.h"
#include "fixtures.h"
#include "injected_faults.h"
#include "ostrel_wifi_firmware_config.h"
#include "signed_set.h"

namespace {

using test_support::Faults;
using test_support::g_faults;
using test_support::LogCapture;
using test_support::SignedSet;
using Lines = std::vector<std::string>;

class PolicyFaultsTest : public test_support::DescriptorCheckedTest {
 protected:
  void TearDown() override {
    g_faults = Faults();
    DescriptorCheckedTest::TearDown();
  }
};

TEST_F(PolicyFaultsTest, AnUnreadablePolicyFailsTheCheck) {
  const struct {
    const char* what;
    int open_eintr, read_eintr;
    std::optional<size_t> read_fail_after;
    int read_error;
    std::string line;  // after "authenticity check: "
  } cases[] = {
      {"the first read fails", 0, 0, 0, EIO, "policy file {L} read error: Input/output error."},
      {"a read part way fails", 0, 0, 6, EACCES, "policy file {L} read error: Permission denied."},
      // Read whole: its threshold of 2 refuses the one signature.
      {"opens and reads interrupted", 2, 4, std::nullopt, EIO,
       "signature file {S}: signatures by 1 distinct trusted key verify, 2 required."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SignedSet set;
    set.write_signed();
    set.trust(test_support::second_key(), "second.pem");
    set.write_policy("# one comment line, and then\nthreshold=2\n");
    Faults faults;
    faults.path = set.policy_path();
    faults.open_eintr = c.open_eintr;
    faults.read_eintr = c.read_eintr;
    faults.read_fail_after = c.read_fail_after;
    faults.read_error = c.read_error;
    g_faults = faults;
    LogCapture log;

    EXPECT_FALSE(verify_ostrel_vendor_wifi_config_authenticity(set.dir().c_str(),
                                                               set.keys_dir().c_str(), 5));
    EXPECT_EQ(log.lines(),
              Lines{set.expand(test_support::error_line("authenticity check: " + c.line))});
    EXPECT_EQ(g_faults.opens_of_path, c.open_eintr + 1);
    EXPECT_EQ(g_faults.open_eintr, 0);
    EXPECT_EQ(g_faults.read_eintr, 0);
    g_faults = Faults();
  }
}

// A listed file of a signed set is read for at most its recorded size and
// one byte more: the last requests ask for just enough to see its end.
TEST_F(PolicyFaultsTest, AListedFileIsReadNoFurtherThanItsRecordedSizeAndOneByte) {
  const struct {
    const char* what;
    size_t size;
    std::vector<size_t> requests;
  } cases[] = {
      {"smaller than one read block", 100, {101, 1}},
      {"three blocks and a part", 3 * 65536 + 8192, {65536, 65536, 65536, 8193, 1}},
      {"exactly one block", 65536, {65536, 1}},
      {"empty", 0, {1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SignedSet set;
    test_support::SignedEntry entry = set.add_file("big.bin", std::string(c.size, 'b'));
    const std::string bytes = set.write_info(5, {entry});
    set.write_signatures({test_support::signature_by(test_support::trusted_key(), bytes)});
    set.trust(test_support::trusted_key());
    Faults faults;
    faults.path = set.dir() + "big.bin";
    g_faults = faults;

    EXPECT_TRUE(verify_ostrel_vendor_wifi_config_authenticity(set.dir().c_str(),
                                                              set.keys_dir().c_str(), 5));
    EXPECT_EQ(g_faults.read_requests, c.requests);
    g_faults = Faults();
  }
}

}  // namespace
