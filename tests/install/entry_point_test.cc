// The install entry points called with what they refuse at once, the C++
// face's report (the reason, the one line, and the words of the line), and
// a set of the most files installed with a few descriptors.

#include <openssl/sha.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files.h"
#include "fixtures.h"
#include "install_support.h"
#include "ostrel_wifi_firmware_config.h"
#include "signed_set.h"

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
  EXPECT_EQ(log.lines(), std::vector<std::string>{"E WiFiFirmwareConfigLib: install into " +
                                                  target + ": " + why + "."});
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
  // The set replaced is kept while the repair is on trial.
  EXPECT_EQ(install_test::names_in(work / "device/fw"),
            (std::set<std::string>{"wifi", ".wifi.previous"}));
}

// An install writes the set's bytes from its one memory file, so that a set
// of 4,096 files, the most one may list, installs in a child process held to
// 64 descriptors; one descriptor per listed file would run out at once.
TEST(InstallEntryPointTest, InstallsASetOfTheMostFilesUnderALimitOf64Descriptors) {
  test_support::TempDir work;
  const std::string source = work / "src/";
  std::vector<test_support::SignedEntry> entries;
  for (int i = 0; i < 4096; ++i) {
    std::string content(1024, '\0');
    for (size_t j = 0; j < content.size(); ++j) content[j] = static_cast<char>(j * 7 + i);
    const std::string name = "wlan/f" + std::to_string(i);
    test_support::write_file(source + name, content);
    // Digests made here: a sha1sum per file would take long.
    unsigned char sha1[SHA_DIGEST_LENGTH], sha256[SHA256_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(content.data()), content.size(), sha1);
    SHA256(reinterpret_cast<const unsigned char*>(content.data()), content.size(), sha256);
    entries.push_back(
        {name, hex_string(sha1, sizeof sha1), hex_string(sha256, sizeof sha256), content.size()});
  }
  test_support::write_file(source + kConfigInfoFileName,
                           test_support::encode_signed_config_info(5, entries));
  const std::string target = work / "fw/wifi/";
  test_support::write_file(work / "fw/notes.txt", "kept");

  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    const rlimit limit = {64, 64};
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(120);
    ostrel_wifi_config_set* set =
        open_ostrel_vendor_wifi_config_set_unsigned(source.c_str(), nullptr);
    if (set == nullptr) _exit(121);
    const int reason = ostrel_wifi_install_config_set(set, nullptr, target.c_str(), 0);
    close_ostrel_wifi_config_set(set);
    _exit(reason);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), OSTREL_WIFI_INSTALL_OK);
  // Compared whole, printed only by name: 4,096 files would flood the log.
  EXPECT_TRUE(install_test::tree_of(target) == install_test::tree_of(source));
  EXPECT_EQ(install_test::names_in(work / "fw"), (std::set<std::string>{"notes.txt", "wifi"}));
}

}  // namespace
