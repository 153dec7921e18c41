// Where a failed check's line goes: the C face and the C++ entry points
// without a report log it, the C++ entry points with a report hand it over
// in the report's message and log none of it, the same text either way.

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "handed_over.h"
#include "ostrel_wifi_firmware_config.h"
#include "signed_set.h"

namespace {

using test_support::error_line;
using test_support::LogCapture;
using test_support::other_key;
using test_support::SignedSet;
using test_support::write_file;
using Lines = std::vector<std::string>;

struct Case {
  const char* what;
  bool keys;             // the authenticity check, with the set's keys
  uint32_t min_version;  // with keys
  // Spoils the signed set (version 5, files a.bin and sub/b.bin) in dir.
  std::function<void(SignedSet&)> spoil;
  int reason;
  // The failure's line, "{D}", "{K}", "{P}" expanded as SignedSet does.
  std::string line;
};

const Case kCases[] = {
    {"no signature", true, 0, [](SignedSet& set) { unlink(set.signature_path().c_str()); },
     OSTREL_WIFI_CHECK_UNSIGNED,
     "authenticity check: signature file {S} read error: No such file or directory."},
    {"signed by a key not trusted", true, 0,
     [](SignedSet& set) {
       set.write_signatures(
           {test_support::signature_by(other_key(), test_support::read_file(set.info_path()))});
     },
     OSTREL_WIFI_CHECK_SIGNATURE_INVALID,
     "authenticity check: no signature in {S} is by a trusted key."},
    {"below the floor", true, 6, [](SignedSet&) {}, OSTREL_WIFI_CHECK_ROLLBACK,
     "authenticity check: config version 5 in {P} is below 6: refused as a rollback."},
    {"a listed file changed", true, 0, [](SignedSet& set) { write_file(set.dir() + "a.bin", "A"); },
     OSTREL_WIFI_CHECK_SIZE_MISMATCH, "authenticity check: size of {D}a.bin is 1 bytes, expected "},
    {"unsigned, a listed file changed", false, 0,
     [](SignedSet& set) { write_file(set.dir() + "a.bin", "A"); }, OSTREL_WIFI_CHECK_FILE_MISMATCH,
     "integrity check failure for file: {D}a.bin, expected "},
    {"unsigned, a listed file missing", false, 0,
     [](SignedSet& set) { unlink((set.dir() + "a.bin").c_str()); },
     OSTREL_WIFI_CHECK_FILE_UNREADABLE, "integrity check failure for file: {D}a.bin, expected "},
    {"unsigned, no config-info file", false, 0,
     [](SignedSet& set) { unlink(set.info_path().c_str()); },
     OSTREL_WIFI_CHECK_CONFIG_INFO_UNREADABLE,
     "integrity check: no config info file or file info is not available."},
};

ostrel_wifi::SetRules rules_of(const Case& c, const SignedSet& set) {
  ostrel_wifi::SetRules rules;
  if (c.keys) rules.keys_dir = set.keys_dir();
  rules.min_version = c.min_version;
  return rules;
}

TEST(FailureLinesTest, OneLineLoggedByTheCFaceHandedOverByTheCxxFaceWithAReport) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    SignedSet set;
    set.write_signed();
    c.spoil(set);
    const ostrel_wifi::SetRules rules = rules_of(c, set);

    Lines c_lines;
    {
      LogCapture log;
      ostrel_wifi_check_failure failure = {-1, 0};
      const ostrel_wifi::ConfigSet opened(
          c.keys ? open_ostrel_vendor_wifi_config_set(set.dir().c_str(), set.keys_dir().c_str(),
                                                      c.min_version, &failure)
                 : open_ostrel_vendor_wifi_config_set_unsigned(set.dir().c_str(), &failure));
      EXPECT_FALSE(opened);
      EXPECT_EQ(failure.reason, c.reason);
      c_lines = log.lines();
    }
    // The failure's line is the C face's last, once.
    ASSERT_FALSE(c_lines.empty());
    const std::string line = c_lines.back();
    EXPECT_EQ(line.rfind(error_line(set.expand(c.line)), 0), 0u) << line;
    EXPECT_EQ(std::count(c_lines.begin(), c_lines.end(), line), 1);

    // The C face's check without an opened set logs the same lines.
    {
      LogCapture log;
      EXPECT_FALSE(c.keys ? verify_ostrel_vendor_wifi_config_authenticity(
                                set.dir().c_str(), set.keys_dir().c_str(), c.min_version)
                          : verify_ostrel_vendor_wifi_config_integrity(set.dir().c_str()));
      EXPECT_EQ(log.lines(), c_lines);
    }
    // So do the C++ entry points without a report, and with a null one.
    {
      LogCapture log;
      EXPECT_FALSE(c.keys ? verify_config_set_authenticity(set.dir(), set.keys_dir(), c.min_version,
                                                           nullptr, nullptr)
                          : verify_config_set_integrity(set.dir(), nullptr));
      EXPECT_EQ(log.lines(), c_lines);
    }
    {
      LogCapture log;
      EXPECT_FALSE(ostrel_wifi::open_config_set(set.dir(), rules, nullptr, nullptr));
      EXPECT_EQ(log.lines(), c_lines);
    }
    // With a report: the same text handed over, none of it logged.
    {
      LogCapture log;
      ostrel_wifi::CheckReport report;
      EXPECT_FALSE(ostrel_wifi::open_config_set(set.dir(), rules, nullptr, &report));
      EXPECT_EQ(report.reason, c.reason);
      const Lines logged = log.lines();
      test_support::expect_handed_over(logged, report.message, c_lines);
      EXPECT_EQ(std::count(logged.begin(), logged.end(), line), 0);
    }
  }
}

TEST(FailureLinesTest, ASetThatOpensHandsOverNoMessage) {
  SignedSet set;
  set.write_signed();
  ostrel_wifi::SetRules rules;
  rules.keys_dir = set.keys_dir();
  ostrel_wifi::CheckReport report;
  report.message = "left from before";
  EXPECT_TRUE(ostrel_wifi::open_config_set(set.dir(), rules, nullptr, &report));
  EXPECT_EQ(report.reason, OSTREL_WIFI_CHECK_OK);
  EXPECT_EQ(report.message, "");
}

}  // namespace
