// `wifi-fw-config commit` under strace. Killed at each system call that
// changes the file system, the floor record is the old one or the new one,
// never a part, and the device opens the set in place; and the order of
// one whole commit's calls makes the record durable before the commit
// says it is done.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "files.h"
#include "fixtures.h"
#include "install_support.h"
#include "ostrel_wifi_firmware_config.h"

namespace {

using install_test::Call;
using install_test::calls_of;

namespace fs = std::filesystem;

// The file that strace -y names for a descriptor: "5</a/b>" gives "/a/b".
std::string named_file(const std::string& text) {
  const size_t open = text.find('<'), close = text.find('>', open);
  if (open == std::string::npos || close == std::string::npos) return std::string();
  return text.substr(open + 1, close - open - 1);
}

constexpr char kChangingCalls[] =
    "openat,write,pwrite64,writev,fsync,fdatasync,mkdirat,renameat2,renameat,rename,unlinkat,"
    "unlink,linkat,symlinkat,fchmod,fchmodat,fchown,fchownat,ftruncate,fallocate";

// A device image whose OTA copy, version 6, is installed over a committed 5,
// which is kept as the previous set while 6 is on trial.
class CommitTraceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    install_test::trust(root_ + "vendor/firmware/ostrel_wifi_firmware_config_keys/");
    test_support::write_file(root_ + "vendor/firmware/" + kConfigInfoFileName,
                             test_support::encode_config_info(1));
    install_test::write_set(target_, 5, {{"regdb.bin", "regdb 5"}});
    ASSERT_EQ(install_test::tool({"commit", "--root", root_}).status, 0);
    old_record_ = test_support::read_file(record_);
    install_test::write_set(new_src_, 6, {{"regdb.bin", "regdb 6"}});
    ASSERT_EQ(install_test::tool({"install", "--root", root_, new_src_}).status, 0);
    previous_tree_ = install_test::tree_of(previous_);
    ASSERT_FALSE(previous_tree_.empty());
    std::filesystem::copy(previous_, work_ / "previous-copy",
                          std::filesystem::copy_options::recursive);
  }

  // The trial as it was before the commit: the previous set back.
  void restore_previous() {
    std::filesystem::remove_all(previous_);
    std::filesystem::copy(work_ / "previous-copy", previous_,
                          std::filesystem::copy_options::recursive);
  }

  std::vector<std::string> traced(const std::vector<std::string>& strace_args) const {
    std::vector<std::string> argv = {"strace", "-f"};
    argv.insert(argv.end(), strace_args.begin(), strace_args.end());
    argv.insert(argv.end(), {WIFI_FW_CONFIG, "commit", "--root", root_});
    return argv;
  }

  test_support::TempDir work_;
  const std::string root_ = work_ / "device/", parent_ = root_ + "data/vendor/firmware",
                    target_ = parent_ + "/wifi/", record_ = parent_ + "/.wifi.floor",
                    previous_ = parent_ + "/.wifi.previous/", new_src_ = work_ / "new/",
                    trace_ = work_ / "trace";
  std::string old_record_;
  install_test::Tree previous_tree_;
};

TEST_F(CommitTraceTest, KilledAtEveryChangeTheRecordIsTheOldOneOrTheNew) {
  // The whole commit once, to find its changing calls, and the new record.
  const install_test::Outcome whole =
      install_test::run(traced({"-y", "-o", trace_, "-e", std::string("trace=") + kChangingCalls}),
                        install_test::traced_environment());
  ASSERT_EQ(whole.status, 0) << whole.err;
  const std::string new_record = test_support::read_file(record_);
  ASSERT_NE(new_record, old_record_);
  std::vector<std::pair<std::string, int>> points;
  std::map<std::string, int> seen;
  for (const Call& call : calls_of(test_support::read_file(trace_))) {
    const int k = ++seen[call.name];
    const bool opens_to_write = call.args.find("O_CREAT") != std::string::npos ||
                                call.args.find("O_WRONLY") != std::string::npos ||
                                call.args.find("O_RDWR") != std::string::npos;
    if (call.name == "openat" && !opens_to_write) continue;
    // Writes to standard error or output, and to the library's memory
    // files, change no file system of the device.
    if ((call.name == "write" || call.name == "fsync" || call.name == "fchmod") &&
        named_file(call.args).rfind(work_.path(), 0) != 0) {
      continue;
    }
    points.push_back({call.name, k});
  }
  ASSERT_GE(points.size(), 5u);  // create, mode, write, flush, rename, flush

  int ended_old = 0, ended_new = 0;
  for (const auto& [name, k] : points) {
    SCOPED_TRACE(name + " #" + std::to_string(k));
    test_support::write_file(record_, old_record_);
    restore_previous();
    install_test::run(traced({"-o", trace_, "-e", "trace=" + name, "-e",
                              "inject=" + name + ":signal=KILL:when=" + std::to_string(k)}),
                      install_test::traced_environment());
    ASSERT_NE(test_support::read_file(trace_).find("+++ killed by SIGKILL +++"), std::string::npos)
        << "the commit was not killed: its calls differ from the traced run's";
    const std::string found = test_support::read_file(record_);
    ASSERT_TRUE(found == old_record_ || found == new_record) << "a torn record";
    ++(found == old_record_ ? ended_old : ended_new);
    const install_test::Outcome status = install_test::tool({"status", "--root", root_});
    EXPECT_EQ(status.status, 0) << status.err;
    ASSERT_EQ(install_test::tool({"commit", "--root", root_}).status, 0);
    EXPECT_EQ(test_support::read_file(record_), new_record);
    // The trial is over, and the killed commit's temporary file removed:
    // beside the set only its record.
    EXPECT_EQ(install_test::names_in(parent_), (std::set<std::string>{".wifi.floor", "wifi"}));
  }
  printf("%zu kills: %d ended with the old record, %d with the new\n", points.size(), ended_old,
         ended_new);
  EXPECT_GT(ended_old, 0);
  EXPECT_GT(ended_new, 0);
}

// The record's bytes flushed before the rename that puts them in place,
// the directory flushed after it, and both before the commit says so; the
// previous set removed only once the record is durable.
TEST_F(CommitTraceTest, TheRecordIsDurableBeforeTheCommitSaysSo) {
  const install_test::Outcome whole =
      install_test::run(traced({"-y", "-s", "4096", "-o", trace_, "-e",
                                "trace=openat,write,fsync,fdatasync,renameat,rename,unlinkat"}),
                        install_test::traced_environment());
  ASSERT_EQ(whole.status, 0) << whole.err;
  const std::vector<Call> calls = calls_of(test_support::read_file(trace_));
  size_t created = 0, last_write = 0, file_flushed = 0, renamed = 0, dir_flushed = 0, said = 0,
         removed = 0;
  std::string temporary;
  for (size_t i = 0; i < calls.size(); ++i) {
    const Call& call = calls[i];
    const std::string file = named_file(call.args);
    if (call.name == "openat" && call.args.find("O_CREAT") != std::string::npos &&
        file == parent_) {
      created = i + 1;
      temporary = named_file(call.result);
    } else if (call.name == "write" && !temporary.empty() && file == temporary) {
      last_write = i + 1;
    } else if (call.name == "fsync" && !temporary.empty() && file == temporary) {
      file_flushed = i + 1;
    } else if (call.name == "renameat" && call.args.find("\".wifi.floor\"") != std::string::npos) {
      renamed = i + 1;
    } else if (call.name == "fsync" && file == parent_ && renamed != 0 && dir_flushed == 0) {
      dir_flushed = i + 1;
    } else if (call.name == "unlinkat" && removed == 0) {
      removed = i + 1;
    } else if (call.name == "write" && call.args.find("committed") != std::string::npos) {
      said = i + 1;
    }
  }
  ASSERT_NE(created, 0u) << "no temporary file beside the record";
  EXPECT_GT(last_write, created);
  EXPECT_GT(file_flushed, last_write);
  EXPECT_GT(renamed, file_flushed);
  EXPECT_GT(dir_flushed, renamed);
  EXPECT_GT(said, dir_flushed);
  ASSERT_NE(removed, 0u) << "the previous set is not removed";
  EXPECT_GT(removed, dir_flushed) << "the previous set removed before the record is durable";
  EXPECT_FALSE(std::filesystem::exists(previous_));
}

}  // namespace
