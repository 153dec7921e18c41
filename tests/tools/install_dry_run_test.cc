// wifi-fw-config install --dry-run and --json: a dry run changes nothing,
// for an install that would succeed and for each refusal, exits as the
// install would, and its account is what the install then does.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "install_support.h"
#include "ostrel_wifi_firmware_config.h"

namespace {

namespace fs = std::filesystem;
using install_test::Outcome;
using install_test::Tree;
using install_test::tree_of;
using install_test::write_set;
using json = nlohmann::json;
using Names = std::vector<std::string>;

const std::string kInfo = kConfigInfoFileName;

// The fixture builds a device in a temporary root: one trusted key, an unsigned default copy of
// version 6 and a signed installed set of version 7. Because the two versions differ, a test can
// tell which one refused a source: version 8 passes both, and version 8 under an installed 9 falls
// below the installed set alone.
class DryRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    install_test::trust(root_ / "vendor/firmware/ostrel_wifi_firmware_config_keys/");
    write_set(root_ / "vendor/firmware/", 6, {{"factory.bin", "factory"}}, /*signed_set=*/false);
    write_set(target_, 7, {{"board.bin", "board 7"}, {"extra.bin", "extra"}});
  }

  // The install of src below the root, as a dry run first: the dry run
  // changes nothing and exits as the install then does. Returns both
  // accounts.
  std::pair<json, json> install_twice(const std::string& src, int status) {
    // The whole root is compared, modes included, so a file left beside the target or a changed
    // permission counts as a change too.
    const Tree before = tree_of(root_.path(), /*with_modes=*/true);
    const Outcome planned =
        install_test::tool({"install", "--dry-run", "--json", "--root", root_.path(), src});
    EXPECT_EQ(tree_of(root_.path(), true), before) << "the dry run changed the tree";
    EXPECT_EQ(planned.status, status) << planned.err;
    // The real install has to come second, since it may alter the tree that the dry run was judged
    // on.
    const Outcome done = install_test::tool({"install", "--json", "--root", root_.path(), src});
    EXPECT_EQ(done.status, status) << done.err;
    // Both outputs must be JSON even when the install is refused: json::parse throws on anything
    // else, empty output included, and that fails the test.
    return {json::parse(planned.out), json::parse(done.out)};
  }

  // These stay above target_ and src_, whose initializers use them; members are initialized in the
  // order of declaration.
  test_support::TempDir root_, work_;
  const std::string target_ = root_ / "data/vendor/firmware/wifi/";
  const std::string src_ = work_ / "src/";
};

// Keeps the order of the list, so comparing the result with a literal checks the order of the
// account as well as its names.
Names names_of(const json& list) {
  Names out;
  for (const json& entry : list) out.push_back(entry["file_name"]);
  return out;
}

TEST_F(DryRunTest, TheAccountOfADryRunIsWhatTheInstallDoes) {
  // Against the installed version 7 this set gives one case of each kind: wlan/new.bin is new,
  // board.bin has other content, and extra.bin is no longer listed.
  write_set(src_, 8, {{"board.bin", "board 8"}, {"wlan/new.bin", "new"}});
  // A leftover of an interrupted install: the install removes it, a dry
  // run leaves it.
  const std::string leftover = root_ / "data/vendor/firmware/.wifi.new-AbCdEf";
  test_support::write_file(leftover + "/board.bin", "half");
  const Tree before = tree_of(target_);
  const auto [planned, done] = install_twice(src_, 0);
  EXPECT_FALSE(fs::exists(leftover));

  for (const json* account : {&planned, &done}) {
    EXPECT_EQ((*account)["format_version"], 3);
    EXPECT_EQ((*account)["reason"], "ok");
    EXPECT_EQ((*account)["why"], nullptr);
    EXPECT_EQ((*account)["from_version"], 7);
    EXPECT_EQ((*account)["to_version"], 8);
    EXPECT_EQ(names_of((*account)["added"]), Names{"wlan/new.bin"});
    // The config-info file changes with the version and checksums it records, and the signature
    // changes with it. The parentheses keep the macro from splitting the braced list at its
    // commas.
    EXPECT_EQ(names_of((*account)["changed"]), (Names{"board.bin", kInfo, kInfo + ".sig"}));
    EXPECT_EQ(names_of((*account)["removed"]), Names{"extra.bin"});
  }
  EXPECT_EQ(planned["dry_run"], true);
  EXPECT_EQ(planned["installed"], false);
  EXPECT_EQ(done["dry_run"], false);
  EXPECT_EQ(done["installed"], true);

  // The tree shows exactly what the account said.
  const Tree after = tree_of(target_);
  Names added, changed, removed;
  for (const auto& [name, entry] : after) {
    // The new directory wlan is an entry of the tree as well, but the account names only the file
    // in it, so directories are passed over here.
    if (before.count(name) == 0 && entry != "dir") added.push_back(name);
    if (before.count(name) != 0 && before.at(name) != entry) changed.push_back(name);
  }
  for (const auto& [name, entry] : before) {
    // No directory disappears in this scene, so each entry that is gone is a file and can be
    // matched name by name with the account.
    if (after.count(name) == 0) removed.push_back(name);
  }
  std::sort(changed.begin(), changed.end());
  EXPECT_EQ(added, names_of(done["added"]));
  EXPECT_EQ(changed, (Names{"board.bin", kInfo, kInfo + ".sig"}));
  EXPECT_EQ(removed, names_of(done["removed"]));
}

TEST_F(DryRunTest, ADirectoryTheSetDoesNotHoldIsRemovedWhole) {
  test_support::write_file(target_ + "old/a/b.bin", "b");
  write_set(src_, 7, {{"board.bin", "board 7"}, {"extra.bin", "extra"}});  // a repair
  const auto [planned, done] = install_twice(src_, 0);
  // One name with a trailing slash stands for the three entries old, old/a and old/a/b.bin.
  EXPECT_EQ(names_of(planned["removed"]), Names{"old/"});
  // The same version of the same files: the same bytes, signature too.
  EXPECT_EQ(names_of(planned["changed"]), Names{});
  EXPECT_EQ(names_of(planned["added"]), Names{});
  // Compares the whole entries of both accounts, not just their names.
  EXPECT_EQ(done["removed"], planned["removed"]);
  EXPECT_FALSE(fs::exists(target_ + "old"));
}

TEST_F(DryRunTest, EveryRefusalChangesNothingAndExitsAsTheInstall) {
  // Status 1 goes with a source that is refused for its version or signature, status 2 with a
  // target that the install cannot use. make() arranges the disk and returns the SRC to pass,
  // which need not be src.
  const struct {
    const char* state;
    std::function<std::string(const std::string& target, const std::string& src)> make;  // SRC
    int status;
    const char* reason;
  } cases[] = {
      {"older than the set installed",
       [](const std::string& target, const std::string& src) {
         // Version 8 is above the default copy's 6, so only the installed 9 can refuse it.
         write_set(target, 9, {{"board.bin", "board 9"}});
         write_set(src, 8, {{"board.bin", "board 8"}});
         return src;
       },
       1, "install_rollback"},
      {"older than the default copy",
       [](const std::string&, const std::string& src) {
         // Version 5 is below both the default copy's 6 and the installed 7; the reason expected
         // is the one for the default copy.
         write_set(src, 5, {{"board.bin", "board 5"}});
         return src;
       },
       1, "rollback"},
      {"unsigned",
       [](const std::string&, const std::string& src) {
         write_set(src, 8, {{"board.bin", "x"}}, /*signed_set=*/false);
         return src;
       },
       1, "unsigned"},
      {"a target that is no config set",
       [](const std::string& target, const std::string& src) {
         // The installed set has to go first: with its config-info file still there, the target
         // would count as a config set.
         fs::remove_all(target);
         test_support::write_file(target + "docs/thesis.txt", "mine");
         write_set(src, 8, {{"board.bin", "x"}});
         return src;
       },
       2, "install_not_a_config_set"},
      {"a source inside the target",
       [](const std::string& target, const std::string&) {
         // The set is signed and newer than the installed one, so its place is the one thing left
         // to refuse.
         write_set(target + "incoming/", 8, {{"board.bin", "x"}});
         return target + "incoming/";
       },
       2, "install_overlap"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    // write_set() only adds files, so the target is emptied first; otherwise docs/thesis.txt or
    // incoming/ would carry over into the next case.
    fs::remove_all(target_);
    write_set(target_, 7, {{"board.bin", "board 7"}});
    const std::string src = c.make(target_, src_);
    const auto [planned, done] = install_twice(src, c.status);
    EXPECT_EQ(planned["reason"], c.reason);
    EXPECT_EQ(done["reason"], c.reason);
    EXPECT_EQ(planned["installed"], false);
    EXPECT_EQ(done["installed"], false);
    EXPECT_NE(done["why"], nullptr);
    // A signature file left here would end up beside the set of the unsigned case, which writes
    // none of its own.
    fs::remove_all(src_);
  }
}

TEST_F(DryRunTest, AnotherInstallRunningIsRefusedAsTheInstallIs) {
  write_set(src_, 8, {{"board.bin", "board 8"}});
  // The lock is on the directory that holds the target, not on the target. It belongs to this open
  // file, so the tool's own attempt to lock the directory conflicts with it although the test
  // started the tool.
  const int parent = open((root_ / "data/vendor/firmware").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_NE(parent, -1);
  ASSERT_EQ(flock(parent, LOCK_EX | LOCK_NB), 0);
  const auto [planned, done] = install_twice(src_, 2);
  EXPECT_EQ(planned["reason"], "install_busy");
  EXPECT_EQ(done["reason"], "install_busy");
  // Closing the descriptor gives up the lock, so this has to wait until both runs are over.
  close(parent);
}

TEST_F(DryRunTest, TheTextSaysWhatWouldChange) {
  write_set(src_, 8, {{"board.bin", "board 8"}, {"wlan/new.bin", "new"}});
  const Outcome planned =
      install_test::tool({"install", "--dry-run", "--root", root_.path(), src_});
  EXPECT_EQ(planned.status, 0) << planned.err;
  // The lines come grouped as add, change and remove, and in the order of the names within each
  // group.
  EXPECT_EQ(planned.out, target_ +
                             ": would install config version 8, the set there now has 7\n"
                             "  add wlan/new.bin\n"
                             "  change board.bin\n"
                             "  change " +
                             kInfo +
                             "\n"
                             "  change " +
                             kInfo +
                             ".sig\n"
                             "  remove extra.bin\n");
  EXPECT_EQ(planned.err, "");
}

}  // namespace
