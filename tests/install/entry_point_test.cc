// The install entry points called with what they refuse at once, and the
// C++ face's report: the reason, the one line, and the words of the line.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files.h"
#include "fixtures.h"
#include "install_support.h"
#include "ostrel_wifi_firmware_config.h"

namespace {

TEST(InstallEntryPointTest, RefusesWhatItCannotUseWithOneLine) {
  test_support::TempDir work;
  install_test::write_set(work / "src/", 6, {{"regdb.bin", "regdb 6"}}, /*signed_set=*/false);
  ostrel_wifi_config_set* set =
      open_ostrel_vendor_wifi_config_set_unsigned((work / "src/").c_str(), nullptr);
  ASSERT_NE(set, nullptr);
  const std::string target = work / "fw/wifi/";
  test_support::write_file(work / "fw/notes.txt", "kept");
  const struct {
    const char* name;
    const ostrel_wifi_config_set* set;
    const char* target_dir;
    unsigned flags;
    std::string line;
  } cases[] = {
      {"no set", nullptr, target.c_str(), 0,
       "E WiFiFirmwareConfigLib: install: no config set given."},
      {"no target", set, nullptr, 0,
       "E WiFiFirmwareConfigLib: install: no target directory given."},
      {"an empty target", set, "", 0,
       "E WiFiFirmwareConfigLib: install: no target directory given."},
      {"a flag it does not know", set, target.c_str(), 4,
       "E WiFiFirmwareConfigLib: install into " + target + ": unknown flags 0x4."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const test_support::LogCapture log;
    EXPECT_EQ(ostrel_wifi_install_config_set(c.set, nullptr, c.target_dir, c.flags),
              OSTREL_WIFI_INSTALL_BAD_ARGUMENT);
    EXPECT_EQ(log.lines(), std::vector<std::string>{c.line});
    EXPECT_EQ(install_test::names_in(work / "fw"), std::set<std::string>{"notes.txt"});
  }
  close_ostrel_wifi_config_set(set);
}

TEST(InstallEntryPointTest, TheCppFaceReportsTheReasonAndItsWords) {
  test_support::TempDir work;
  install_test::write_set(work / "src/", 6, {{"regdb.bin", "regdb 6"}}, /*signed_set=*/false);
  install_test::write_set(work / "device/fw/wifi/", 7, {{"regdb.bin", "regdb 7"}},
                          /*signed_set=*/false);
  ostrel_wifi::SetRules rules;
  rules.min_version = 1;  // a floor, so that versions count
  const ostrel_wifi::ConfigSet set =
      ostrel_wifi::open_config_set(work / "src/", rules, nullptr, nullptr);
  ASSERT_TRUE(set);
  const std::string target = work / "device/fw/wifi/";
  const install_test::Tree before = install_test::tree_of(work / "device/");

  const test_support::LogCapture log;
  ostrel_wifi::InstallReport report;
  EXPECT_EQ(ostrel_wifi::install_config_set(set, work / "device", "/fw/wifi", 0, &report),
            OSTREL_WIFI_INSTALL_ROLLBACK);
  EXPECT_EQ(report.reason, OSTREL_WIFI_INSTALL_ROLLBACK);
  const std::string why = "its config version 6 is below 7, that of the set installed in " +
                          target + ": refused as a rollback";
  EXPECT_EQ(report.why, why);
  EXPECT_EQ(log.lines(),
            std::vector<std::string>{"E WiFiFirmwareConfigLib: install into " + target + ": " +
                                     why + "."});
  EXPECT_EQ(install_test::tree_of(work / "device/"), before);

  // Version 7 again is a repair, and is installed.
  install_test::write_set(work / "src7/", 7, {{"regdb.bin", "regdb 7, repaired"}},
                          /*signed_set=*/false);
  const ostrel_wifi::ConfigSet repair =
      ostrel_wifi::open_config_set(work / "src7/", rules, nullptr, nullptr);
  EXPECT_EQ(ostrel_wifi::install_config_set(repair, work / "device", "/fw/wifi", 0, &report),
            OSTREL_WIFI_INSTALL_OK);
  EXPECT_EQ(report.why, "");
  EXPECT_EQ(install_test::tree_of(target), install_test::tree_of(work / "src7/"));
  EXPECT_EQ(install_test::names_in(work / "device/fw"), std::set<std::string>{"wifi"});
}

}  // namespace
