// Trees that an install removes, as a writer of the OTA directory may
// leave them: a chain of 100,000 nested directories in the previous set
// and in a leftover, removed under a limit of 64 descriptors; and a
// subtree moved away while it is removed, which stops the removal with a
// warning and loses nothing outside.

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "files.h"
#include "install_support.h"
#include "ostrel_wifi_firmware_config.h"
#include "signed_set.h"

namespace {

namespace fs = std::filesystem;
using install_test::Outcome;

// Makes a chain of depth directories "d" below dir, the last holding the
// file "leaf", one descriptor at a time (the paths are far too long for
// one call).
void make_chain(const std::string& dir, int depth) {
  fs::create_directories(dir);
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_NE(fd, -1) << dir;
  for (int i = 0; i < depth; ++i) {
    ASSERT_EQ(mkdirat(fd, "d", 0755), 0) << "level " << i;
    const int next = openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(fd);
    ASSERT_NE(next, -1) << "level " << i;
    fd = next;
  }
  const int leaf = openat(fd, "leaf", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  EXPECT_NE(leaf, -1);
  close(leaf);
  close(fd);
}

// The names of a new set beside the target end in six random characters.
std::string without_random_names(const std::string& text) {
  return std::regex_replace(text, std::regex(R"(\.wifi\.(new|old)-[A-Za-z0-9]{6})"),
                            ".wifi.$1-XXXXXX");
}

// In a device image with a default copy of version 1, a set of version 5
// installed as the OTA copy, a set of version 6 to install, and trusted
// keys of their own.
class DeepTreesTest : public ::testing::Test {
 protected:
  // Below 64 directories of its own ("g/g/.../g/"), deeper than any climb
  // of a removal in these tests: a removal that climbs past a moved
  // directory (the fault this guards against) climbs at most as many
  // levels as it went down, and so stays inside them.
  static std::string guarded(const std::string& dir) {
    std::string path = dir;
    for (int i = 0; i < 64; ++i) path += "g/";
    return path;
  }

  void SetUp() override {
    // On a tmpfs of the test's own where a private mount namespace can be
    // made: a disk's journal would make the million system calls of the
    // chains take minutes. Elsewhere on disk, only slower.
    if (unshare(CLONE_NEWNS) == 0 &&
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0) {
      mount("tmpfs", work_.path().c_str(), "tmpfs", 0, "mode=0700");
    }
    test_support::write_file(work_ / "canary", "kept");
    install_test::trust(keys_);
    test_support::write_file(root_ + "vendor/firmware/" + kConfigInfoFileName,
                             test_support::encode_config_info(1));
    install_test::write_set(target_, 5, {{"regdb.bin", "regdb 5"}});
    install_test::write_set(src_, 6, {{"regdb.bin", "regdb 6"}, {"wlan/board.bin", "board 6"}});
  }

  // What std::filesystem cannot remove (its paths grow past PATH_MAX),
  // rm -rf can.
  void TearDown() override {
    install_test::run({"rm", "-rf", work_.path()});
    umount2(work_.path().c_str(), MNT_DETACH);
  }

  std::vector<std::string> install_args() const {
    return {WIFI_FW_CONFIG, "install", "--keys", keys_, "--root", root_, src_};
  }

  std::string installed_line() const {
    return target_ + ": config version 6 installed, authentic, signed by key " +
           test_support::trusted_key().id_hex() + "\n";
  }

  test_support::TempDir work_;
  const std::string base_ = guarded(work_.path()), root_ = base_ + "device/",
                    parent_ = root_ + "data/vendor/firmware/", target_ = parent_ + "wifi/",
                    keys_ = base_ + "keys/", src_ = base_ + "src/", outside_ = base_ + "outside/";
};

TEST_F(DeepTreesTest, AChainOf100000DirectoriesIsRemovedUnderALimitOf64Descriptors) {
  // A trial is pending: the set installed is on trial, and is replaced
  // and removed.
  install_test::write_set(parent_ + ".wifi.previous/", 4, {{"regdb.bin", "regdb 4"}});
  make_chain(target_ + "deep", 100000);
  make_chain(parent_ + ".wifi.new-ZZbobR", 100000);
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    std::vector<std::string> argv = {"sh", "-c", "ulimit -n 64 && exec \"$@\"", "sh"};
    for (const std::string& arg : install_args()) argv.push_back(arg);
    // Each of the two chains takes some 200,000 system calls to remove.
    const Outcome outcome = install_test::run(argv, {}, /*timeout_seconds=*/600);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, installed_line());
    EXPECT_EQ(outcome.err, "");
    ASSERT_EQ(install_test::names_in(parent_), (std::set<std::string>{"wifi", ".wifi.previous"}));
    EXPECT_EQ(install_test::tree_of(target_), install_test::tree_of(src_));
  }
}

TEST_F(DeepTreesTest, ASubtreeMovedDuringTheRemovalStopsItAndNothingOutsideIsRemoved) {
  // The set on trial holds deep/d/.../d/leaf, 40 levels, and is replaced
  // and removed (a previous set is kept); outside/ holds files of another
  // owner.
  install_test::write_set(parent_ + ".wifi.previous/", 4, {{"regdb.bin", "regdb 4"}});
  make_chain(target_ + "deep", 40);
  test_support::write_file(outside_ + "keep.txt", "kept");
  const install_test::Tree old_set = install_test::tree_of(target_);
  const std::string trace = base_ + "trace";

  // Which unlinkat is the leaf's: the removal is then at the chain's
  // bottom. Found in a run of its own, then the old set is put back.
  Outcome outcome = install_test::run(
      [&] {
        std::vector<std::string> argv = {"strace", "-f", "-o", trace, "-e", "trace=unlinkat"};
        for (const std::string& arg : install_args()) argv.push_back(arg);
        return argv;
      }(),
      install_test::traced_environment());
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  int leaf_call = 0, calls = 0;
  const std::string lines = test_support::read_file(trace);
  for (size_t start = 0; start < lines.size() && leaf_call == 0;) {
    const size_t end = lines.find('\n', start);
    const std::string line = lines.substr(start, end - start);
    if (line.find("unlinkat(") != std::string::npos) {
      ++calls;
      if (line.find("\"leaf\"") != std::string::npos) leaf_call = calls;
    }
    start = end == std::string::npos ? lines.size() : end + 1;
  }
  ASSERT_NE(leaf_call, 0) << lines;
  fs::remove_all(target_);
  install_test::write_set(target_, 5, {{"regdb.bin", "regdb 5"}});
  make_chain(target_ + "deep", 40);
  ASSERT_EQ(install_test::tree_of(target_), old_set);
  fs::remove(trace);

  // Stopped there, while a writer moves the chain's 20th directory out.
  std::vector<std::string> argv = {
      "strace", "-f",
      "-o",     trace,
      "-e",     "trace=unlinkat",
      "-e",     "inject=unlinkat:signal=STOP:when=" + std::to_string(leaf_call)};
  for (const std::string& arg : install_args()) argv.push_back(arg);
  install_test::Running running = install_test::start(argv, install_test::traced_environment());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  std::string traced;
  while (std::chrono::steady_clock::now() < deadline) {
    if (fs::exists(trace)) traced = test_support::read_file(trace);
    if (traced.find("--- stopped by SIGSTOP ---") != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_NE(traced.find("--- stopped by SIGSTOP ---"), std::string::npos) << traced;
  std::string previous;  // the replaced set, under a leftover's name
  for (const std::string& name : install_test::names_in(parent_)) {
    if (name.rfind(".wifi.new-", 0) == 0) previous = name;
  }
  ASSERT_FALSE(previous.empty());
  std::string twentieth = parent_ + previous + "/deep";
  for (int i = 0; i < 20; ++i) twentieth += "/d";
  fs::rename(twentieth, outside_ + "moved");
  ASSERT_EQ(kill(std::stoi(traced), SIGCONT), 0);  // the trace's lines start with the pid

  outcome = install_test::finish(running);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out, installed_line());
  EXPECT_EQ(without_random_names(outcome.err),
            "W WiFiFirmwareConfigLib: install into " + target_ +
                ": a directory in the replaced set " + parent_ +
                ".wifi.new-XXXXXX was moved while it was removed; stopped there, the next "
                "install removes it.\n");
  EXPECT_EQ(install_test::tree_of(target_), install_test::tree_of(src_));
  // The moved directory was emptied below, as the tree it was part of; its
  // new parent and what that holds are left.
  EXPECT_EQ(install_test::tree_of(outside_),
            (install_test::Tree{{"keep.txt", "file kept"}, {"moved", "dir"}}));
  EXPECT_EQ(install_test::names_in(parent_),
            (std::set<std::string>{"wifi", ".wifi.previous", previous}));
  EXPECT_EQ(test_support::read_file(work_ / "canary"), "kept");

  // The next install removes the rest.
  outcome = install_test::run(install_args());
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(install_test::names_in(parent_), (std::set<std::string>{"wifi", ".wifi.previous"}));
  EXPECT_EQ(install_test::tree_of(outside_),
            (install_test::Tree{{"keep.txt", "file kept"}, {"moved", "dir"}}));
}

}  // namespace
