// The install entry points called with what they refuse at once, the C++
// face's report (the reason, the one line, and the words of the line),
// where each face's failure line goes, and a set of the most files
// installed with a few descriptors.

#include <fcntl.h>
#include <openssl/sha.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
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
  EXPECT_EQ(report.message, "install into " + target + ": " + why + ".");
  EXPECT_EQ(log.lines(), std::vector<std::string>{});
  EXPECT_EQ(install_test::tree_of(work / "device/"), before);

  // Version 7 again is a repair, and is installed.
  install_test::write_set(work / "src7/", 7, {{"regdb.bin", "regdb 7, repaired"}},
                          /*signed_set=*/false);
  const ostrel_wifi::ConfigSet repair =
      ostrel_wifi::open_config_set(work / "src7/", rules, nullptr, nullptr);
  EXPECT_EQ(ostrel_wifi::install_config_set(repair, work / "device", "/fw/wifi", 0, &report),
            OSTREL_WIFI_INSTALL_OK);
  EXPECT_EQ(report.why, "");
  EXPECT_EQ(report.message, "");
  EXPECT_EQ(install_test::tree_of(target), install_test::tree_of(work / "src7/"));
  // The set replaced is kept while the repair is on trial.
  EXPECT_EQ(install_test::names_in(work / "device/fw"),
            (std::set<std::string>{"wifi", ".wifi.previous"}));
}

// How an entry point of the install family is called: by the C face, or
// by the C++ face with a report or without one (null).
enum class Face { kC, kCppWithReport, kCppWithoutReport };

// A refusal's one line goes to the log from the C face and from the C++
// face without a report; the C++ face with a report logs nothing and hands
// the same text over in the report's message.
TEST(InstallEntryPointTest, EachFaceSaysARefusalOnceWhereItsLineGoes) {
  test_support::TempDir work;
  install_test::write_set(work / "src/", 6, {{"regdb.bin", "regdb 6"}}, /*signed_set=*/false);
  install_test::write_set(work / "fw/wifi/", 7, {{"regdb.bin", "regdb 7"}},
                          /*signed_set=*/false);
  test_support::write_file(work / "other/notes/notes.txt", "kept");
  ostrel_wifi::SetRules rules;
  rules.min_version = 1;  // a floor, so that versions count
  const ostrel_wifi::ConfigSet set =
      ostrel_wifi::open_config_set(work / "src/", rules, nullptr, nullptr);
  ASSERT_TRUE(set);
  const ostrel_wifi::ConfigSet no_set;
  const std::string installed = work / "fw/wifi/", not_a_set = work / "other/notes/";
  const std::string busy = work / "busy/wifi/";
  ASSERT_EQ(mkdir((work / "busy").c_str(), 0755), 0);
  // Another install's lock on the busy target's parent, held by this test.
  const int held = open((work / "busy").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_NE(held, -1);
  ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);

  const auto install = [](const ostrel_wifi::ConfigSet& with, const std::string& target) {
    return [with = &with, target](Face face, ostrel_wifi::InstallReport* report) {
      switch (face) {
        case Face::kC:
          return ostrel_wifi_install_config_set(with->get(), nullptr, target.c_str(), 0);
        case Face::kCppWithReport:
          return ostrel_wifi::install_config_set(*with, "", target, 0, report);
        case Face::kCppWithoutReport:
          return ostrel_wifi::install_config_set(*with, "", target, 0, nullptr);
      }
      return -1;
    };
  };
  const auto commit = [](const std::string& target) {
    return [target](Face face, ostrel_wifi::InstallReport* report) {
      switch (face) {
        case Face::kC: return ostrel_wifi_commit_config_set(nullptr, target.c_str(), nullptr);
        case Face::kCppWithReport:
          return ostrel_wifi::commit_config_set("", target, nullptr, report);
        case Face::kCppWithoutReport:
          return ostrel_wifi::commit_config_set("", target, nullptr, nullptr);
      }
      return -1;
    };
  };
  const auto revert = [](const std::string& target) {
    return [target](Face face, ostrel_wifi::InstallReport* report) {
      switch (face) {
        case Face::kC: return ostrel_wifi_revert_config_set(nullptr, target.c_str());
        case Face::kCppWithReport: return ostrel_wifi::revert_config_set("", target, report);
        case Face::kCppWithoutReport: return ostrel_wifi::revert_config_set("", target, nullptr);
      }
      return -1;
    };
  };
  const struct {
    const char* name;
    std::function<int(Face, ostrel_wifi::InstallReport*)> call;
    int reason;
    std::string line;  // without tag or priority
  } cases[] = {
      {"install of no set", install(no_set, installed), OSTREL_WIFI_INSTALL_BAD_ARGUMENT,
       "install: no config set given."},
      {"commit of no target", commit(""), OSTREL_WIFI_INSTALL_BAD_ARGUMENT,
       "commit: no target directory given."},
      {"revert of no target", revert(""), OSTREL_WIFI_INSTALL_BAD_ARGUMENT,
       "revert: no target directory given."},
      {"a rollback", install(set, installed), OSTREL_WIFI_INSTALL_ROLLBACK,
       "install into " + installed + ": its config version 6 is below 7, that of the set " +
           "installed in " + installed + ": refused as a rollback."},
      {"an install while another runs", install(set, busy), OSTREL_WIFI_INSTALL_BUSY,
       "install into " + busy + ": another install into it is running."},
      {"a commit while another runs", commit(busy), OSTREL_WIFI_INSTALL_BUSY,
       "commit of " + busy + ": another install into it is running."},
      {"not a config set", install(set, not_a_set), OSTREL_WIFI_INSTALL_NOT_A_CONFIG_SET,
       "install into " + not_a_set + ": it is not a config set: it holds files but no " +
           kConfigInfoFileName + "."},
  };
  const install_test::Tree before = install_test::tree_of(work.path());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> logged = {"E WiFiFirmwareConfigLib: " + c.line};
    {
      const test_support::LogCapture log;
      EXPECT_EQ(c.call(Face::kC, nullptr), c.reason);
      EXPECT_EQ(log.lines(), logged);
    }
    {
      const test_support::LogCapture log;
      ostrel_wifi::InstallReport report;
      EXPECT_EQ(c.call(Face::kCppWithReport, &report), c.reason);
      EXPECT_EQ(log.lines(), std::vector<std::string>{});
      EXPECT_EQ(report.reason, c.reason);
      EXPECT_EQ(report.message, c.line);
    }
    {
      const test_support::LogCapture log;
      EXPECT_EQ(c.call(Face::kCppWithoutReport, nullptr), c.reason);
      EXPECT_EQ(log.lines(), logged);
    }
  }
  EXPECT_EQ(install_test::tree_of(work.path()), before);
  close(held);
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
