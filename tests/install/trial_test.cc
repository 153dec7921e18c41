// A set on trial, in a device image with trusted keys and a default copy
// of version 100: until it is reverted (or committed), the set it replaced
// is kept beside it, and whatever the floor allows still checks; a revert
// puts the previous set back once it checks, and refuses, changing
// nothing, where there is none or it was tampered with.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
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

namespace fs = std::filesystem;

// Each test starts with set 101 in place as the OTA copy and nothing beside it. The versions are
// chosen around the default copy's 100: 101, 105 and 106 lie above it, and 99, used by one
// refusal, lies below.
class TrialTest : public ::testing::Test {
 public:  // the table's scenes set the scene through it
  // The refusal table calls this again after emptying the work directory, so it must build the
  // whole scene from nothing and may not rely on files of an earlier call.
  void SetUp() override {
    test_support::write_file(root_ + "vendor/firmware/" + kConfigInfoFileName,
                             test_support::encode_config_info(100));
    install_test::trust(root_ + "vendor/firmware/ostrel_wifi_firmware_config_keys/");
    install_test::write_set(src101_, 101, {{"regdb.bin", "regdb 101"}});
    install_test::write_set(src105_, 105, {{"regdb.bin", "regdb 105"}, {"wifi.ini", "Tx=18\n"}});
    fs::create_directories(parent_);
    // Copied, not installed, so that there is neither a previous set nor a floor record yet; the
    // "no trial" refusal depends on that. The copy creates only the last directory of the target's
    // path, which is why the parent is made first.
    fs::copy(src101_, target_, fs::copy_options::recursive);
  }

  // Installs the set in src as the device's OTA set, by the device's rules.
  void install(const std::string& src) {
    // The ASSERTs below return from this helper alone. A test that calls it goes on after a
    // failure, which is still recorded against the test.
    ostrel_wifi::SetRules rules;
    rules.keys_dir = root_ + "vendor/firmware/ostrel_wifi_firmware_config_keys/";
    rules.floor_dir = root_ + "vendor/firmware/";
    const ostrel_wifi::ConfigSet set = ostrel_wifi::open_config_set(src, rules, nullptr, nullptr);
    ASSERT_TRUE(set);
    ostrel_wifi::InstallReport report;
    ASSERT_EQ(ostrel_wifi::install_config_set(set, root_, kOtaFirmwareDir, 0, &report),
              OSTREL_WIFI_INSTALL_OK)
        << report.why;
  }

  // The version the device opens, kNoConfigVersion where it opens none.
  uint32_t device_version() const {
    const test_support::LogCapture quiet;
    // The opened set is a temporary that lasts until the end of this statement. The version is
    // returned as a plain number, so the caller holds nothing of the set.
    return ostrel_wifi::open_ota_config_set(root_, nullptr, nullptr).version();
  }

  // The order of these members matters: each path is built from the ones declared before it, and
  // members are initialized in the order of declaration. Moving work_ or root_ down would build
  // the others from strings that do not exist yet.
  test_support::TempDir work_;
  const std::string root_ = work_ / "device/", parent_ = root_ + "data/vendor/firmware/",
                    target_ = parent_ + "wifi/", previous_ = parent_ + ".wifi.previous/",
                    src101_ = work_ / "src101/", src105_ = work_ / "src105/";
};

TEST_F(TrialTest, TheSetReplacedIsKeptAndTheTrialWindowAcceptsIt) {
  install(src105_);
  EXPECT_EQ(device_version(), 105u);
  EXPECT_EQ(install_test::names_in(parent_), (std::set<std::string>{"wifi", ".wifi.previous"}));
  EXPECT_EQ(install_test::tree_of(previous_), install_test::tree_of(src101_));
  // status says so, in text and in JSON.
  const install_test::Outcome status = install_test::tool({"status", "--root", root_});
  EXPECT_EQ(status.status, 0) << status.err;
  // The leading newline ties the match to the start of a line, and the one at the end makes sure
  // that nothing follows the previous set's directory.
  EXPECT_NE(status.out.find("\nOTA trial               pending: config version 105 on trial, "
                            "previous 101  (" +
                            previous_ + ")\n"),
            std::string::npos)
      << status.out;
  const install_test::Outcome json = install_test::tool({"status", "--json", "--root", root_});
  EXPECT_NE(json.out.find("\"trial\":{\"pending\":true,\"previous\":{\"dir\":\"" + previous_ +
                          "\",\"config_version\":101,\"config_info_sha256\":\"" +
                          test_support::sha256sum_of(previous_ + kConfigInfoFileName) + "\"}}"),
            std::string::npos)
      << json.out;

  // The trial window: nothing was committed, so the signed 101 written
  // back into the OTA directory by its writer checks again.
  fs::remove_all(target_);
  // The target is removed first because a plain copy fails on files that exist, and because the
  // wifi.ini of set 105, which 101 does not have, would otherwise stay behind.
  fs::copy(src101_, target_, fs::copy_options::recursive);
  // 101 is below the 105 just installed but above the default copy's 100, and only the latter
  // counts while nothing is committed. InstallWithCommitLeavesNoTrial makes the same copy after a
  // commit and gets the opposite result.
  EXPECT_EQ(device_version(), 101u);
}

TEST_F(TrialTest, AnInstallDuringATrialReplacesTheSetOnTrialAndKeepsTheOlderPrevious) {
  install(src105_);
  install_test::write_set(work_ / "src106/", 106, {{"regdb.bin", "regdb 106"}});
  // This install finds a previous set already there. 105 was never committed, so it is dropped and
  // 101 stays the set to go back to; keeping 105 instead would lose the last set from before the
  // trial.
  install(work_ / "src106/");
  EXPECT_EQ(device_version(), 106u);
  EXPECT_EQ(install_test::names_in(parent_), (std::set<std::string>{"wifi", ".wifi.previous"}));
  EXPECT_EQ(install_test::tree_of(previous_), install_test::tree_of(src101_));
}

TEST_F(TrialTest, ARevertPutsThePreviousSetBackAndRemovesTheSetOnTrial) {
  // 101 committed, then 105 on trial.
  ASSERT_EQ(ostrel_wifi_commit_config_set(root_.c_str(), kOtaFirmwareDir, nullptr),
            OSTREL_WIFI_INSTALL_OK);
  // Read before 105 is installed, so the comparison at the end covers the install as well as the
  // revert. The commit put the floor at 101, and the revert to 101 still passes, since only a
  // version below the floor is refused.
  const std::string record = test_support::read_file(parent_ + ".wifi.floor");
  install(src105_);
  const std::string vendor = install_test::tree_digest(root_ + "vendor/");
  const test_support::LogCapture log;
  ostrel_wifi::InstallReport report;
  EXPECT_EQ(ostrel_wifi::revert_config_set(root_, kOtaFirmwareDir, &report),
            OSTREL_WIFI_INSTALL_OK);
  EXPECT_EQ(report.why, "");
  EXPECT_EQ(device_version(), 101u);
  EXPECT_EQ(install_test::tree_of(target_), install_test::tree_of(src101_));
  // Nothing beside it but the record, unchanged: the set on trial is gone.
  EXPECT_EQ(install_test::names_in(parent_), (std::set<std::string>{"wifi", ".wifi.floor"}));
  EXPECT_EQ(test_support::read_file(parent_ + ".wifi.floor"), record);
  EXPECT_EQ(install_test::tree_digest(root_ + "vendor/"), vendor);
  // Only the debug lines of the two checks, the previous set's and the
  // set's in place.
  for (const std::string& line : log.lines()) EXPECT_EQ(line.substr(0, 2), "D ") << line;
}

// What a revert refuses: each reason, its one line, and nothing changed.
TEST_F(TrialTest, ARevertRefusesWithOneLineAndChangesNothing) {
  const struct {
    const char* name;
    // The scene takes the fixture as a pointer to the base class. The class that TEST_F derives
    // could not reach protected members through such a pointer, so the fixture's members are
    // public.
    std::function<void(TrialTest*)> scene;
    int reason;
    // {T} the target, {P} the previous set; the last is the revert's own
    // line, which the report holds.
    std::vector<std::string> lines;
  } cases[] = {
      {"no trial",
       [](TrialTest*) {},
       OSTREL_WIFI_INSTALL_NO_PREVIOUS,
       {"E WiFiFirmwareConfigLib: revert of {T}: there is no previous set {P}."}},
      {"a trial already reverted",
       [](TrialTest* t) {
         // The first revert uses up the previous set by moving back to it, so the revert under
         // test finds none.
         t->install(t->src105_);
         ASSERT_EQ(ostrel_wifi_revert_config_set(t->root_.c_str(), kOtaFirmwareDir),
                   OSTREL_WIFI_INSTALL_OK);
       },
       OSTREL_WIFI_INSTALL_NO_PREVIOUS,
       {"E WiFiFirmwareConfigLib: revert of {T}: there is no previous set {P}."}},
      {"a trial committed",
       [](TrialTest* t) {
         t->install(t->src105_);
         ASSERT_EQ(ostrel_wifi_commit_config_set(t->root_.c_str(), kOtaFirmwareDir, nullptr),
                   OSTREL_WIFI_INSTALL_OK);
       },
       OSTREL_WIFI_INSTALL_NO_PREVIOUS,
       {"E WiFiFirmwareConfigLib: revert of {T}: there is no previous set {P}."}},
      {"a previous set below the floor record",
       [](TrialTest* t) {
         t->install(t->src105_);
         ASSERT_EQ(ostrel_wifi_commit_config_set(t->root_.c_str(), kOtaFirmwareDir, nullptr),
                   OSTREL_WIFI_INSTALL_OK);
         // The commit removed the previous set and raised the floor to 105. The 101 put back by
         // hand is intact and signed, so its version is the one thing left to refuse.
         fs::copy(t->src101_, t->previous_, fs::copy_options::recursive);
       },
       OSTREL_WIFI_INSTALL_ROLLBACK,
       {"E WiFiFirmwareConfigLib: authenticity check: config version 101 in {P}"
        "ostrel_wifi_firmware_config_info.pb is below 105: refused as a rollback.",
        "E WiFiFirmwareConfigLib: revert of {T}: the previous set in {P} is below the floor; "
        "it is left in place."}},
      {"a previous set tampered with by the OTA directory's writer",
       [](TrialTest* t) {
         t->install(t->src105_);
         // Only the file's content changes; the config info still records the digest of "regdb
         // 101". The version, 101, is above the floor of 100, so the refusal comes from the
         // checksum.
         test_support::write_file(t->previous_ + "regdb.bin", "regdb 666");
       },
       OSTREL_WIFI_INSTALL_PREVIOUS_INVALID,
       {"E WiFiFirmwareConfigLib: authenticity check: sha256 checksum of {P}regdb.bin is "
        "{TAMPERED}, expected {RECORDED}.",
        "E WiFiFirmwareConfigLib: revert of {T}: the previous set in {P} does not check; it is "
        "left in place."}},
      {"a previous set below the default copy",
       [](TrialTest* t) {
         t->install(t->src105_);
         fs::remove_all(t->previous_);
         // Signed and intact, with no floor record in the image, so that the default copy's
         // version 100 alone refuses 99.
         install_test::write_set(t->previous_, 99, {{"regdb.bin", "regdb 99"}});
       },
       OSTREL_WIFI_INSTALL_ROLLBACK,
       {"E WiFiFirmwareConfigLib: authenticity check: config version 99 in {P}"
        "ostrel_wifi_firmware_config_info.pb is below 100: refused as a rollback.",
        "E WiFiFirmwareConfigLib: revert of {T}: the previous set in {P} is below the floor; "
        "it is left in place."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    // Each case needs a fresh image. The committed cases leave a floor record of 105, under which
    // a later case's previous set 101 could be refused for its version instead of the reason being
    // tested. The directory is made again under the same path, so the fixture's path members stay
    // valid.
    fs::remove_all(work_.path());
    fs::create_directories(work_.path());
    SetUp();
    c.scene(this);
    // Taken after the scene is set, as is the log capture below, so that the scene's own installs
    // and commits count neither as changes nor as lines of the revert.
    const std::string before = install_test::tree_digest(root_);
    const test_support::LogCapture log;
    ostrel_wifi::InstallReport report;
    EXPECT_EQ(ostrel_wifi::revert_config_set(root_, kOtaFirmwareDir, &report), c.reason);
    std::vector<std::string> lines;
    for (const std::string& line : log.lines()) {
      if (line.substr(0, 2) != "D ") lines.push_back(line);
    }
    std::vector<std::string> expected;
    for (const std::string& line : c.lines) {
      // Files are hashed only for the line that names the digests. In several cases there is no
      // previous set, and so no regdb.bin there to hash. The recorded digest comes from src101_,
      // which the scene leaves untouched.
      const bool digests = line.find("{TAMPERED}") != std::string::npos;
      expected.push_back(install_test::expand(
          line,
          {{"{T}", target_},
           {"{P}", previous_},
           {"{TAMPERED}", digests ? test_support::sha256sum_of(previous_ + "regdb.bin") : ""},
           {"{RECORDED}", digests ? test_support::sha256sum_of(src101_ + "regdb.bin") : ""}}));
    }
    // The revert's own line is handed over in the report, not logged; the
    // check's lines show.
    const std::string message =
        expected.back().substr(std::string("E WiFiFirmwareConfigLib: ").size());
    // The message was read from the last entry above, so it can go now. For the cases with a
    // single line this leaves an empty list: no warning or error may be logged at all.
    expected.pop_back();
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(report.message, message);
    // The reason is what follows the first ": " of the message, without the full stop. From
    // "revert of {T}: there is no previous set {P}." it is "there is no previous set {P}".
    EXPECT_EQ(report.why + ".", message.substr(message.find(": ") + 2));
    EXPECT_EQ(install_test::tree_digest(root_), before) << "the refusal changed something";
  }
}

TEST_F(TrialTest, InstallWithCommitLeavesNoTrial) {
  const install_test::Outcome outcome =
      install_test::tool({"install", "--commit", "--root", root_, src105_});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.out, target_ + ": config version 105 installed, authentic, signed by key " +
                             test_support::trusted_key().id_hex() + "\n" + target_ +
                             ": config version 105 committed\n");
  EXPECT_EQ(install_test::names_in(parent_), (std::set<std::string>{"wifi", ".wifi.floor"}));
  // The trial ended with the commit, so the only files beside the set are those of the floor
  // record, now at 105.
  EXPECT_EQ(device_version(), 105u);
  // Nothing to go back to, and 101 no longer checks.
  const install_test::Outcome revert = install_test::tool({"revert", "--root", root_});
  EXPECT_EQ(revert.status, 1);
  EXPECT_EQ(revert.err, "wifi-fw-config: cannot revert " + target_ + ": there is no previous set " +
                            previous_ + "\n");
  fs::remove_all(target_);
  fs::copy(src101_, target_, fs::copy_options::recursive);
  // 101 is above the default copy's 100 but below the committed 105. The result is no version at
  // all, not 100: this call does not fall back to the default copy.
  EXPECT_EQ(device_version(), kNoConfigVersion);
}

TEST_F(TrialTest, ARevertWhileAnotherHoldsTheLockIsRefused) {
  install(src105_);
  const std::string before = install_test::tree_digest(root_);
  // The lock is taken on the directory that holds both the target and the previous set, not on the
  // target itself, which a revert replaces.
  const int held = open(parent_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_NE(held, -1);
  // A flock belongs to the open file description, so this one also shuts out the library's own
  // open of the directory within the same process. LOCK_NB makes the test fail at once, not hang,
  // if the lock is taken.
  ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
  const test_support::LogCapture log;
  EXPECT_EQ(ostrel_wifi_revert_config_set(root_.c_str(), kOtaFirmwareDir),
            OSTREL_WIFI_INSTALL_BUSY);
  // Closing the descriptor releases the lock, so it has to come after the revert under test.
  close(held);
  EXPECT_EQ(log.lines(), std::vector<std::string>{"E WiFiFirmwareConfigLib: revert of " + target_ +
                                                  ": another install into it is running."});
  EXPECT_EQ(install_test::tree_digest(root_), before);
}

TEST_F(TrialTest, ARevertWithoutATargetIsRefusedWithOneLine) {
  const test_support::LogCapture log;
  EXPECT_EQ(ostrel_wifi_revert_config_set(root_.c_str(), nullptr),
            OSTREL_WIFI_INSTALL_BAD_ARGUMENT);
  // An empty target is refused like a null one, with or without a root. Each call logs the same
  // line once, which is why two equal lines are expected.
  EXPECT_EQ(ostrel_wifi_revert_config_set(nullptr, ""), OSTREL_WIFI_INSTALL_BAD_ARGUMENT);
  EXPECT_EQ(log.lines(),
            std::vector<std::string>(2, "E WiFiFirmwareConfigLib: revert: no target directory "
                                        "given."));
}

}  // namespace
