// `wifi-fw-config install` at the device's own locations, in the private
// root of in_device_root.sh: what it installs, what it takes from the
// target, and every refusal, each leaving the target as it was, byte for
// byte and mode for mode.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "device_root.h"
#include "files.h"
#include "fixtures.h"
#include "install_support.h"
#include "ostrel_wifi_firmware_config.h"
#include "signed_set.h"

namespace {

using install_test::expand;

namespace fs = std::filesystem;
using install_test::Files;
using install_test::Outcome;
using install_test::tree_of;

// The install works in this directory too, with entries named .wifi.* beside the target, so the
// tests compare or list it and not just the target.
constexpr char kParent[] = "/data/vendor/firmware/";
const std::string kSignatureFileName = std::string(kConfigInfoFileName) + ".sig";

const Files kInstalledFiles = {{"regdb.bin", "regdb 5"}, {"wlan/board.bin", "board 5"}};
// Both files of the installed set have other content here, and wifi.ini is added, so an install
// that left any old file in place would show in the comparison.
const Files kNewFiles = {
    {"regdb.bin", "regdb 6"}, {"wlan/board.bin", "board 6"}, {"wifi.ini", "x=1\n"}};

// The device's trusted key and default copy (version 1), and the set of
// version 5 installed, in a target of mode 0750; the set to install goes to
// src_.
class InstallTest : public test_support::DeviceRootTest {
 protected:
  void SetUp() override {
    DeviceRootTest::SetUp();
    // A skip in the base SetUp() returns from that function only. Without this check the lines
    // below would go on to clear and write the device paths outside a private root.
    if (IsSkipped()) return;
    only_the_target();
    install_test::trust(kTrustedKeysDir);
    // The default copy is just a config-info file. Its version 1 is below every version the tests
    // install, so it refuses nothing unless a scene replaces it.
    test_support::write_file(std::string(kVendorFirmwareDir) + kConfigInfoFileName,
                             test_support::encode_config_info(1));
    install_test::write_set(kOtaFirmwareDir, 5, kInstalledFiles);
    // Deliberately not 0755, the mode expected where there was no target before; a mode taken over
    // from the old directory can thus be told from a default.
    chmod(kOtaFirmwareDir, 0750);
  }

  // The table tests call this after each case and the framework calls it once more at the end, so
  // each member is reset as soon as it is released and a second call finds nothing to undo.
  void TearDown() override {
    if (lock_ != -1) close(lock_);
    lock_ = -1;
    // The mounts have to go before only_the_target() clears the parent: a mount point cannot be
    // removed, and nothing can be removed through a read-only mount. MNT_DETACH takes the mount
    // away even while something still uses it.
    if (mounted_) umount2(kParent, MNT_DETACH);
    mounted_ = false;
    if (!mounted_on_.empty()) umount2(mounted_on_.c_str(), MNT_DETACH);
    mounted_on_.clear();
    if (!IsSkipped()) only_the_target();
    DeviceRootTest::TearDown();
  }

  // The parent holds the target, an empty directory, and nothing else.
  static void only_the_target() {
    for (const auto& entry : fs::directory_iterator(kParent)) fs::remove_all(entry.path());
    fs::create_directory(kOtaFirmwareDir);
  }

  static Outcome install(std::vector<std::string> args) {
    args.insert(args.begin(), "install");
    return install_test::tool(args);
  }

 public:  // for the scenes of the tables below
  // The scenes reach these members through an InstallTest pointer. A test is a class derived from
  // the fixture, and protected access would not let it do that.
  test_support::TempDir work_;
  const std::string src_ = work_ / "src/";
  int lock_ = -1;           // a lock on the parent, as a running install holds it
  bool mounted_ = false;    // a file system mounted on the parent
  std::string mounted_on_;  // a file system mounted there, below the parent
};

// The names of a new set beside the target end in six random characters.
std::string without_random_names(const std::string& text) {
  // ".wifi.new-a1B2c3" becomes ".wifi.new-XXXXXX", so a message can be compared with fixed text.
  // The keep names, which also carry 64 hex digits, do not match this pattern and are handled by
  // the next one.
  const std::string named = std::regex_replace(
      text, std::regex(R"(\.wifi\.(new|old)-[A-Za-z0-9]{6})"), ".wifi.$1-XXXXXX");
  return std::regex_replace(named, std::regex(R"(\.wifi\.keep-[0-9a-f]{64}-[A-Za-z0-9]{6})"),
                            ".wifi.keep-<sha256>-XXXXXX");
}

// All cases run within one test, so the loop calls SetUp() and TearDown() itself to give each one
// a fresh device. The framework's own calls come before the first case and after the last.
TEST_F(InstallTest, InstallsASetThatChecks) {
  const struct {
    const char* name;
    // Sets the scene over the installed set and a signed src_ of version
    // 6; returns the arguments before SRC.
    std::function<std::vector<std::string>(InstallTest*)> scene;
    const char* out;
    mode_t mode;  // of the installed directory
  } cases[] = {
      {"a newer signed set, with the device's keys",
       [](InstallTest*) -> std::vector<std::string> { return {}; },
       "/data/vendor/firmware/wifi/: config version 6 installed, authentic, signed by key {ID}\n",
       0750},
      {"the same version again, a repair",
       [](InstallTest* t) -> std::vector<std::string> {
         // A version equal to the installed 5 is accepted; only a lower one is a rollback. The
         // files differ from the installed ones, so the repair has something to replace.
         install_test::write_set(t->src_, 5, kNewFiles);
         return {};
       },
       "/data/vendor/firmware/wifi/: config version 5 installed, authentic, signed by key {ID}\n",
       0750},
      {"with keys of its own",
       [](InstallTest* t) -> std::vector<std::string> {
         // With the device's keys gone, only the directory given by --keys can vouch for the
         // signature.
         fs::remove_all(kTrustedKeysDir);
         install_test::trust(t->work_ / "keys/");
         return {"--keys", t->work_ / "keys"};
       },
       "/data/vendor/firmware/wifi/: config version 6 installed, authentic, signed by key {ID}\n",
       0750},
      {"unsigned, where the device has no trusted keys",
       [](InstallTest* t) -> std::vector<std::string> {
         // Without trusted keys the check covers integrity alone, so the missing signature is no
         // obstacle, and the output names no key.
         fs::remove_all(kTrustedKeysDir);
         fs::remove(t->src_ + kSignatureFileName);
         return {};
       },
       "/data/vendor/firmware/wifi/: config version 6 installed, intact (no trusted keys: "
       "integrity check only)\n",
       0750},
      {"where no set is installed yet",
       [](InstallTest*) -> std::vector<std::string> {
         // There is no old directory to take a mode from here, hence the 0755 expected below.
         fs::remove_all(kOtaFirmwareDir);
         return {};
       },
       "/data/vendor/firmware/wifi/: config version 6 installed, authentic, signed by key {ID}\n",
       0755},
      {"into an empty directory",
       [](InstallTest*) -> std::vector<std::string> {
         // An empty directory has no config-info file either, yet it is accepted; one that holds
         // files without it is refused, as the table of refusals shows. Its mode 0750 is kept.
         fs::remove_all(kOtaFirmwareDir);
         fs::create_directory(kOtaFirmwareDir);
         chmod(kOtaFirmwareDir, 0750);
         return {};
       },
       "/data/vendor/firmware/wifi/: config version 6 installed, authentic, signed by key {ID}\n",
       0750},
      {"over a set with files it does not list",
       [](InstallTest*) -> std::vector<std::string> {
         // The extra file does not survive: the target has to equal src_ afterwards, which does
         // not have it.
         test_support::write_file(std::string(kOtaFirmwareDir) + "notes/extra.txt", "extra");
         return {};
       },
       "/data/vendor/firmware/wifi/: config version 6 installed, authentic, signed by key {ID}\n",
       0750},
      {"into a directory of its own, --to",
       [](InstallTest* t) -> std::vector<std::string> {
         // Moves the installed set, version 5 included, out of the default place. A rename works
         // within one file system only, so work_ and the target have to share one.
         fs::rename(kOtaFirmwareDir, t->work_ / "elsewhere");
         return {"--to", t->work_ / "elsewhere"};
       },
       "{W}elsewhere/: config version 6 installed, authentic, signed by key {ID}\n", 0750},
      {"signed by both keys that a threshold of 2 needs",
       [](InstallTest* t) -> std::vector<std::string> {
         test_support::write_file(std::string(kTrustedKeysDir) + "second.pem",
                                  test_support::second_key().public_pem());
         test_support::write_file(std::string(kTrustedKeysDir) + "policy", "threshold=2\n");
         // Both signatures are made over the bytes on disk, and the new signature file replaces
         // the one by a single key that write_set() left, which would fall short of the threshold.
         const std::string info = test_support::read_file(t->src_ + kConfigInfoFileName);
         test_support::write_file(
             t->src_ + kSignatureFileName,
             test_support::encode_signatures(
                 {test_support::signature_by(test_support::trusted_key(), info),
                  test_support::signature_by(test_support::second_key(), info)}));
         return {};
       },
       "/data/vendor/firmware/wifi/: config version 6 installed, authentic, signed by keys "
       "{ID}, {ID2}\n",
       0750},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    install_test::write_set(src_, 6, kNewFiles);
    std::vector<std::string> args = c.scene(this);
    // --keys also makes two arguments, so the count alone does not mark another target. The slash
    // is added because the scene gives the path without one, while the paths compared below end in
    // it.
    const std::string target =
        args.size() == 2 && args[0] == "--to" ? args[1] + "/" : std::string(kOtaFirmwareDir);
    args.push_back(src_);
    const Outcome outcome = install(args);
    EXPECT_EQ(outcome.status, 0);
    // "{ID}" does not occur inside "{ID2}", because the brace follows at once, so the two can be
    // replaced in either order.
    EXPECT_EQ(outcome.out, expand(c.out, {{"{ID2}", test_support::second_key().id_hex()},
                                          {"{ID}", test_support::trusted_key().id_hex()},
                                          {"{W}", work_.path()}}));
    EXPECT_EQ(outcome.err, "");
    // Compares paths and contents but no modes; the mode of the installed directory is checked on
    // its own below.
    EXPECT_EQ(tree_of(target), tree_of(src_));
    // The target ends in a slash, so parent_path() merely strips it: "/data/vendor/firmware/wifi/"
    // gives ".../wifi", whose filename() is "wifi". The next parent_path() is then the directory
    // around it.
    const fs::path dir = fs::path(target).parent_path();
    // The set replaced is kept, while the new one is on trial; nothing else.
    for (const std::string& name : install_test::names_in(dir.parent_path())) {
      if (name == "." + dir.filename().string() + ".previous") continue;
      // rfind() with position 0 can match only at the start of the name, so 0 means that the name
      // begins with ".wifi." and npos that it does not.
      EXPECT_NE(name.rfind("." + dir.filename().string() + ".", 0), 0u) << "a leftover: " << name;
    }
    struct stat st;
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.mode);
    // only_the_target() clears the parent alone, so what the scenes put into work_ and the keys
    // directory is removed here. A policy left behind would ask a later case for two signatures.
    fs::remove_all(work_ / "keys");
    fs::remove(std::string(kTrustedKeysDir) + "second.pem");
    fs::remove(std::string(kTrustedKeysDir) + "policy");
    fs::remove_all(work_ / "elsewhere");
    fs::remove_all(src_);
    TearDown();
  }
}

// The names cover the forms a leftover can take: a directory or a plain file, with a random ending
// or with nothing after the dash.
TEST_F(InstallTest, RemovesTheLeftoversOfAnInterruptedInstall) {
  for (const char* leftover : {".wifi.new-abc123/regdb.bin", ".wifi.old-Q1w2E3/wlan/board.bin",
                               ".wifi.new-/x", ".wifi.old-"}) {
    test_support::write_file(kParent + std::string(leftover), "partial");
  }
  // The name starts with ".wifi2.", not ".wifi.", so it has to stay; a match on ".wifi" alone
  // would take it too.
  test_support::write_file(kParent + std::string(".wifi2.new-abc123/x"), "another target's");
  test_support::write_file(kParent + std::string("notes.txt"), "kept");
  // This one counts as a leftover by its name, but only the link may go. Removing what it points
  // to would empty /etc, which the last check would notice.
  fs::create_symlink("/etc", kParent + std::string(".wifi.old-link"));
  install_test::write_set(src_, 6, kNewFiles);

  const Outcome outcome = install({"-q", src_});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  // .wifi.previous is not a leftover but the set of version 5 that this install replaced.
  EXPECT_EQ(install_test::names_in(kParent),
            (std::set<std::string>{"wifi", ".wifi.previous", ".wifi2.new-abc123", "notes.txt"}));
  EXPECT_EQ(tree_of(kOtaFirmwareDir), tree_of(src_));
  EXPECT_TRUE(fs::exists("/etc/passwd")) << "a link was followed";
}

TEST_F(InstallTest, ALeftoverThatCannotBeRemovedIsAWarningAndStopsNoInstall) {
  // A mount point cannot be removed (EBUSY), however the install tries.
  const std::string leftover = std::string(kParent) + ".wifi.new-ZZbobR";
  fs::create_directory(leftover);
  ASSERT_EQ(mount("tmpfs", leftover.c_str(), "tmpfs", 0, "mode=0755"), 0) << strerror(errno);
  // Recorded as soon as the mount stands, so that TearDown() detaches it before the parent is
  // cleared, even when a check below fails.
  mounted_on_ = leftover;
  install_test::write_set(src_, 6, kNewFiles);
  // The second install meets the same leftover and must warn and succeed again, so one that stays
  // for good blocks no later install either.
  for (const int version : {6, 7}) {
    SCOPED_TRACE(version);
    install_test::write_set(src_, version, kNewFiles);
    const Outcome outcome = install({src_});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, "/data/vendor/firmware/wifi/: config version " +
                               std::to_string(version) + " installed, authentic, signed by key " +
                               test_support::trusted_key().id_hex() + "\n");
    // The text is compared whole, so the warning has to appear exactly once in each run.
    EXPECT_EQ(outcome.err,
              "W WiFiFirmwareConfigLib: install into /data/vendor/firmware/wifi/: cannot remove "
              "the leftover /data/vendor/firmware/.wifi.new-ZZbobR: Device or resource busy; it "
              "is left for the next install.\n");
    EXPECT_EQ(tree_of(kOtaFirmwareDir), tree_of(src_));
    // After two installs there is still a single .wifi.previous, and no other entry was left
    // beside the target.
    EXPECT_EQ(install_test::names_in(kParent),
              (std::set<std::string>{"wifi", ".wifi.previous", ".wifi.new-ZZbobR"}));
  }
}

TEST_F(InstallTest, TheNewSetTakesTheTargetsOwnerAndGroup) {
  // The call fails without the privilege to give files away, or where a user namespace does not
  // map these ids. The test is then skipped, since it could show nothing. Two different numbers
  // would reveal an owner and group that were swapped.
  if (chown(kOtaFirmwareDir, 1234, 5678) != 0) {
    GTEST_SKIP() << "cannot give the target another owner here: " << strerror(errno);
  }
  install_test::write_set(src_, 6, kNewFiles);
  const Outcome outcome = install({"-q", src_});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  struct stat st;
  ASSERT_EQ(stat(kOtaFirmwareDir, &st), 0);
  EXPECT_EQ(st.st_uid, 1234u);
  EXPECT_EQ(st.st_gid, 5678u);
  // The mode has to be taken over along with the owner and group.
  EXPECT_EQ(st.st_mode & 07777, 0750u);
}

// In this table status 1 comes with "not installed", where the source or its version failed a
// check, and status 2 with a target or arguments the install cannot work with. The expected error
// text is complete, so any further line fails the case.
TEST_F(InstallTest, EveryRefusalLeavesTheTargetAsItWas) {
  const std::string tool_line = "wifi-fw-config: {SRC} not installed: ";
  const std::string unwritable =
      "wifi-fw-config: cannot install into /data/vendor/firmware/wifi/: ";
  const std::string refused_line = tool_line + "the authenticity check refused it\n";
  const std::string info = "{SRC}" + std::string(kConfigInfoFileName);
  const struct {
    const char* name;
    // Sets the scene over the installed set and a signed src_ of version 6;
    // returns the arguments before SRC, or all of them when they end in "/".
    std::function<std::vector<std::string>(InstallTest*)> scene;
    int status;
    std::string err;
  } cases[] = {
      {"older than the installed set",
       [](InstallTest* t) -> std::vector<std::string> {
         // Version 4 is above the default copy's 1, so only the installed 5 can refuse it.
         install_test::write_set(t->src_, 4, kNewFiles);
         return {};
       },
       1,
       tool_line + "its config version 4 is below 5, that of the set installed in "
                   "/data/vendor/firmware/wifi/: refused as a rollback\n"},
      {"older than the installed set, integrity check only",
       [](InstallTest* t) -> std::vector<std::string> {
         // Without trusted keys neither set is authenticated, but the comparison of 4 with 5 still
         // applies.
         fs::remove_all(kTrustedKeysDir);
         install_test::write_set(kOtaFirmwareDir, 5, kInstalledFiles, false);
         install_test::write_set(t->src_, 4, kNewFiles, false);
         return {};
       },
       1,
       tool_line + "its config version 4 is below 5, that of the set installed in "
                   "/data/vendor/firmware/wifi/: refused as a rollback\n"},
      {"no version, over an installed set that has one",
       [](InstallTest* t) -> std::vector<std::string> {
         fs::remove_all(kTrustedKeysDir);
         install_test::write_set(kOtaFirmwareDir, 5, kInstalledFiles, false);
         // A set without a version cannot be compared with the installed 5, and it is refused
         // instead of passing as new.
         install_test::write_set(t->src_, std::nullopt, kNewFiles, false);
         return {};
       },
       1,
       "E WiFiFirmwareConfigLib: integrity check: config info file " + info +
           " carries no config version.\n" + tool_line + "the integrity check refused it\n"},
      {"older than --min-version",
       [](InstallTest*) -> std::vector<std::string> {
         // Version 6 passes both the installed 5 and the default copy's 1, so the 7 given here is
         // the only bound that it misses.
         return {"--min-version", "7"};
       },
       1,
       "E WiFiFirmwareConfigLib: authenticity check: config version 6 in " + info +
           " is below 7: refused as a rollback.\n" + refused_line},
      {"older than the default copy",
       [](InstallTest*) -> std::vector<std::string> {
         // Raises the default copy to 8 while the installed set stays at 5. The message names 8,
         // so the higher of the two bounds is the one that counts.
         test_support::write_file(std::string(kVendorFirmwareDir) + kConfigInfoFileName,
                                  test_support::encode_config_info(8));
         return {};
       },
       1,
       "E WiFiFirmwareConfigLib: authenticity check: config version 6 in " + info +
           " is below 8: refused as a rollback.\n" + refused_line},
      {"a tampered source",
       [](InstallTest* t) -> std::vector<std::string> {
         // The content changes after its checksum was recorded but keeps its length of 4 bytes, so
         // the size cannot give it away and the checksum has to.
         test_support::write_file(t->src_ + "wifi.ini", "x=2\n");
         return {};
       },
       1,
       "E WiFiFirmwareConfigLib: authenticity check: sha256 checksum of {SRC}wifi.ini is "
       "{TAMPERED}, expected {RECORDED}.\n" +
           refused_line},
      {"an unsigned source where the device has trusted keys",
       [](InstallTest* t) -> std::vector<std::string> {
         // The same missing signature is accepted in the table above, where the device has no
         // trusted keys; here their presence makes it a refusal.
         fs::remove(t->src_ + kSignatureFileName);
         return {};
       },
       1,
       "E WiFiFirmwareConfigLib: authenticity check: signature file " + info +
           ".sig read error: No such file or directory.\n" + refused_line},
      {"a target that is a symbolic link",
       [](InstallTest*) -> std::vector<std::string> {
         // The link leads to a complete, valid set and is refused all the same. Its path is
         // written out without the trailing slash, because a link cannot be created under a name
         // that ends in one.
         fs::rename(kOtaFirmwareDir, std::string(kParent) + "real");
         fs::create_directory_symlink("real", "/data/vendor/firmware/wifi");
         return {};
       },
       2, unwritable + "it is a symbolic link\n"},
      {"a target that is a file",
       [](InstallTest*) -> std::vector<std::string> {
         fs::remove_all(kOtaFirmwareDir);
         test_support::write_file("/data/vendor/firmware/wifi", "a file");
         return {};
       },
       2, unwritable + "it is not a directory\n"},
      {"a parent that is not a directory",
       [](InstallTest* t) -> std::vector<std::string> {
         test_support::write_file(t->work_ / "file", "");
         return {"--to", t->work_ / "file/wifi"};
       },
       // The floor record beside the target is read with the source's check.
       1,
       "E WiFiFirmwareConfigLib: authenticity check: the floor record {W}file/.wifi.floor cannot "
       "be read: Not a directory.\nwifi-fw-config: {SRC} not installed: the authenticity check "
       "refused it\n"},
      {"the source itself as the target",
       [](InstallTest*) -> std::vector<std::string> {
         // The two spellings name one directory, so comparing the paths as text would not be
         // enough. The last argument ends in "/", so the loop below adds no other SRC.
         return {"--to", "/tmp", "/tmp/"};
       },
       2, "wifi-fw-config: cannot install into /tmp/: it is SRC itself\n"},
      {"a second install at the same time",
       [](InstallTest* t) -> std::vector<std::string> {
         // TearDown() closes this descriptor and so releases the lock. O_CLOEXEC keeps it out of
         // the tool, which has to open the directory itself and find it locked.
         t->lock_ = open(kParent, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
         EXPECT_EQ(flock(t->lock_, LOCK_EX | LOCK_NB), 0);
         return {};
       },
       2, unwritable + "another install into it is running\n"},
      {"a full file system",
       [](InstallTest* t) -> std::vector<std::string> {
         // The new file system hides the installed set beneath it, so the target and its version 5
         // are made again inside.
         EXPECT_EQ(mount("tmpfs", kParent, "tmpfs", 0, "size=64k,mode=0755"), 0) << strerror(errno);
         t->mounted_ = true;
         fs::create_directory(kOtaFirmwareDir);
         install_test::write_set(kOtaFirmwareDir, 5, kInstalledFiles);
         // 200000 bytes cannot fit into 64k, which is 65536, while the small installed set does.
         // The install therefore fails in the middle of writing, and its partial copy has to be
         // gone afterwards.
         install_test::write_set(t->src_, 6, {{"big.bin", std::string(200000, 'b')}});
         return {};
       },
       2,
       unwritable + "cannot write /data/vendor/firmware/.wifi.keep-<sha256>-XXXXXX/big.bin: No "
                    "space left on "
                    "device\n"},
      {"a read-only file system",
       [](InstallTest* t) -> std::vector<std::string> {
         // Binding the parent onto itself makes a mount of its own, so the file system underneath
         // stays writable. Linux ignores MS_RDONLY when a bind mount is made, hence the second
         // call, which remounts it.
         EXPECT_EQ(mount(kParent, kParent, nullptr, MS_BIND, nullptr), 0) << strerror(errno);
         t->mounted_ = true;
         EXPECT_EQ(mount(nullptr, kParent, nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0)
             << strerror(errno);
         return {};
       },
       2,
       unwritable +
           "cannot make /data/vendor/firmware/.wifi.keep-<sha256>-XXXXXX: Read-only file system\n"},
      {"a target that is not a config set",
       [](InstallTest*) -> std::vector<std::string> {
         // Without its config-info file the directory could be anyone's, and the files in it must
         // survive.
         fs::remove_all(kOtaFirmwareDir);
         test_support::write_file(std::string(kOtaFirmwareDir) + "docs/thesis.txt", "chapter 1");
         return {};
       },
       2,
       unwritable + "it is not a config set: it holds files but no " + kConfigInfoFileName + "\n"},
      {"the parent of the OTA copy as the target",
       [](InstallTest*) -> std::vector<std::string> {
         // The path given is one level too high. An install there would replace the neighbours of
         // the target, bt/ and modem.img, as well.
         test_support::write_file(std::string(kParent) + "bt/bt.bin", "bt");
         test_support::write_file(std::string(kParent) + "modem.img", "modem");
         return {"--to", "/data/vendor/firmware"};
       },
       2,
       "wifi-fw-config: cannot install into /data/vendor/firmware/: it is not a config set: it "
       "holds files but no " +
           std::string(kConfigInfoFileName) + "\n"},
      {"a source inside the target",
       [](InstallTest*) -> std::vector<std::string> {
         // The path returned ends in "/", so it is taken as SRC and src_ is not added.
         install_test::write_set(std::string(kOtaFirmwareDir) + "incoming/", 6, kNewFiles);
         return {std::string(kOtaFirmwareDir) + "incoming/"};
       },
       2, unwritable + "SRC /data/vendor/firmware/wifi/incoming/ lies inside it\n"},
      {"a target inside the source",
       [](InstallTest* t) -> std::vector<std::string> {
         // The inner directory is empty, and an empty target is accepted elsewhere, so only its
         // place inside the source can refuse it.
         fs::create_directory(t->src_ + "inner");
         return {"--to", t->src_ + "inner"};
       },
       2, "wifi-fw-config: cannot install into {SRC}inner/: it lies inside SRC {SRC}\n"},
      {"a target that is a mount point",
       [](InstallTest* t) -> std::vector<std::string> {
         // The set is written again inside the mount, which hides the first one. A mount point
         // cannot be renamed, so the install gets as far as the exchange and fails there, and the
         // finished copy beside the target has to be removed again.
         EXPECT_EQ(mount("tmpfs", kOtaFirmwareDir, "tmpfs", 0, "mode=0750"), 0) << strerror(errno);
         t->mounted_on_ = kOtaFirmwareDir;
         install_test::write_set(kOtaFirmwareDir, 5, kInstalledFiles);
         return {};
       },
       2,
       unwritable + "cannot exchange /data/vendor/firmware/.wifi.keep-<sha256>-XXXXXX with "
                    "/data/vendor/firmware/wifi/: Device or resource busy\n"},
      {"--to with --root",
       [](InstallTest*) -> std::vector<std::string> {
         // The arguments already end in "/", so no SRC is added; the two options are refused
         // together before its absence matters.
         return {"--to", "/x", "--root", "/"};
       },
       2, "wifi-fw-config: install: --to excludes --root; see 'wifi-fw-config install --help'\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    install_test::write_set(src_, 6, kNewFiles);
    // Read before the scene runs, since the tampering scene changes this file; the hash for
    // {TAMPERED} is taken after the run.
    const std::string recorded = test_support::sha256sum_of(src_ + "wifi.ini");
    std::vector<std::string> args = c.scene(this);
    // The test for an empty list comes first, as back() is undefined on one.
    if (args.empty() || args.back().back() != '/') args.push_back(src_);
    // Taken after the scene and just before the run, so it holds the state that the install finds.
    // It covers the whole parent, so a neighbour that changed or a leftover would show too.
    const install_test::Tree before = tree_of(kParent, /*with_modes=*/true);
    const std::string digest = install_test::tree_digest(kParent);
    // tree_of() gives an empty map for a directory that is missing, and two empty maps would
    // compare equal and prove nothing.
    ASSERT_FALSE(before.empty());

    const Outcome outcome = install(args);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.out, "");
    // Only the real output needs its random names replaced; the expected text is written with the
    // placeholders already in it.
    EXPECT_EQ(without_random_names(outcome.err),
              expand(c.err, {{"{SRC}", src_},
                             {"{W}", work_.path()},
                             {"{TAMPERED}", test_support::sha256sum_of(src_ + "wifi.ini")},
                             {"{RECORDED}", recorded}}));
    EXPECT_EQ(tree_of(kParent, /*with_modes=*/true), before);
    EXPECT_EQ(install_test::tree_digest(kParent), digest);
    // write_set() does not empty its directory, so what a scene added to src_, such as inner/,
    // would otherwise reach the next case.
    fs::remove_all(src_);
    TearDown();
  }
}

}  // namespace
