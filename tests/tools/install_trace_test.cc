// An install and a revert under strace, by `wifi-fw-config` and by a plain
// C program that calls the library's entry points
// (tests/install/install_set.c). Killed at each system call that changes
// the file system, the target must hold the complete old set or the
// complete new one, and the next run must leave the sets that the trial
// keeps and nothing else; and, since a kill leaves the page cache intact and so
// cannot show a missing fsync, the order of one whole install's calls is
// checked against what a power cut needs. Both also where the file system
// cannot exchange two directories (renameat2 failing with EINVAL). And,
// stopped once it holds its snapshot, a source changed meanwhile does not
// reach the target.

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "files.h"
#include "fixtures.h"
#include "install_support.h"
#include "ostrel_wifi_firmware_config.h"
#include "signed_set.h"

namespace {

using install_test::Call;
using install_test::calls_of;

namespace fs = std::filesystem;
using install_test::Files;
using install_test::Outcome;
using install_test::Tree;
using install_test::tree_of;

// The file that strace -y names for a descriptor: "5</a/b>" gives "/a/b".
std::string named_file(const std::string& text) {
  const size_t open = text.find('<'), close = text.find('>', open);
  if (open == std::string::npos || close == std::string::npos) return std::string();
  return text.substr(open + 1, close - open - 1);
}

// The n-th argument of a call, quotes removed.
std::string argument(const Call& call, size_t n) {
  size_t start = 0;
  for (size_t i = 0; i < n; ++i) start = call.args.find(", ", start) + 2;
  std::string value = call.args.substr(start, call.args.find(", ", start) - start);
  if (value.size() >= 2 && value.front() == '"') value = value.substr(1, value.size() - 2);
  return value;
}

// The names traced for the kill test: every call that can change a file
// system, and the opens, counted all but changing only when they write.
constexpr char kChangingCalls[] =
    "openat,write,pwrite64,writev,fsync,fdatasync,mkdirat,mkdir,renameat2,renameat,rename,"
    "unlinkat,unlink,rmdir,linkat,symlinkat,fchmod,fchmodat,fchown,fchownat,ftruncate,fallocate,"
    "copy_file_range,sendfile";

bool changes_files(const Call& call, const std::string& below) {
  static const std::set<std::string> on_descriptors = {"write",  "pwrite64",  "writev",
                                                       "fsync",  "fdatasync", "fchmod",
                                                       "fchown", "ftruncate", "fallocate"};
  if (call.name == "openat") {
    for (const char* flag : {"O_WRONLY", "O_RDWR", "O_CREAT", "O_TRUNC"}) {
      if (call.args.find(flag) != std::string::npos) return true;
    }
    return false;
  }
  // A write to standard error, to a memory file of the library: not the
  // file system that the install changes.
  if (on_descriptors.count(call.name) > 0) return named_file(call.args).rfind(below, 0) == 0;
  return true;
}

// Who installs: the tool, or the C program through the library alone.
enum class Installer { kTool, kCProgram };

void PrintTo(Installer installer, std::ostream* out) {
  *out << (installer == Installer::kTool ? "the tool" : "the C program");
}

std::string name_of(const ::testing::TestParamInfo<Installer>& info) {
  return info.param == Installer::kTool ? "Tool" : "CProgram";
}

// What is traced: an install where no trial is pending (the set replaced
// is kept as the previous one), an install during a trial (the set on
// trial is replaced and removed, the previous one stays), and a revert.
enum class Operation { kInstall, kInstallDuringTrial, kRevert };

// The set installed (version 5) and the new one (6), in a device image with
// a default copy of version 1 and the trusted keys; the calibration files
// take several writes each. During a trial, a set of version 4 is the
// previous one; for a revert, 5 is the previous set and 6 on trial.
class InstallTraceTest : public ::testing::TestWithParam<Installer> {
 protected:
  void SetUp() override {
    install_test::write_set(old_src_, 5,
                            {{"regdb.bin", "regdb 5"},
                             {"wlan/board.bin", "board 5"},
                             {"wlan/fw/cal.bin", std::string(70000, '5')}});
    install_test::write_set(new_src_, 6,
                            {{"regdb.bin", "regdb 6"},
                             {"wifi.ini", "TxPower=18\n"},
                             {"wlan/board.bin", "board 6"},
                             {"wlan/fw/cal.bin", std::string(140000, '6')}});
    install_test::write_set(older_src_, 4, {{"regdb.bin", "regdb 4"}});
    install_test::trust(keys_);
    install_test::trust(root_ + "vendor/firmware/ostrel_wifi_firmware_config_keys/");
    test_support::write_file(root_ + "vendor/firmware/" + kConfigInfoFileName,
                             test_support::encode_config_info(1));
    old_tree_ = tree_of(old_src_);
    new_tree_ = tree_of(new_src_);
    older_tree_ = tree_of(older_src_);
    restore_old_set();
  }

  // The scene before the operation: the target holds the old set, and
  // beside it lies nothing, the previous set of a trial, or (for a revert)
  // the new set is on trial and the old set is the previous one.
  void restore_old_set() {
    fs::remove_all(parent_);
    fs::create_directories(parent_);
    fs::copy(operation_ == Operation::kRevert ? new_src_ : old_src_, target_,
             fs::copy_options::recursive);
    if (operation_ == Operation::kInstallDuringTrial) {
      fs::copy(older_src_, previous_, fs::copy_options::recursive);
    } else if (operation_ == Operation::kRevert) {
      fs::copy(old_src_, previous_, fs::copy_options::recursive);
    }
  }

  // The operation's command, by the tool or by the C program.
  std::vector<std::string> command() const {
    const bool tool = GetParam() == Installer::kTool;
    if (operation_ == Operation::kRevert) {
      return tool ? std::vector<std::string>{WIFI_FW_CONFIG, "revert", "--root", root_}
                  : std::vector<std::string>{INSTALL_SET, "--revert", root_, kOtaFirmwareDir};
    }
    return tool ? std::vector<std::string>{WIFI_FW_CONFIG, "install", "--keys", keys_,
                                           "--root",       root_,     new_src_}
                : std::vector<std::string>{INSTALL_SET, keys_, new_src_, root_, kOtaFirmwareDir};
  }

  std::vector<std::string> traced(const std::vector<std::string>& strace_args) const {
    std::vector<std::string> argv = {"strace", "-f"};
    argv.insert(argv.end(), strace_args.begin(), strace_args.end());
    const std::vector<std::string> installer = command();
    argv.insert(argv.end(), installer.begin(), installer.end());
    return argv;
  }

  // What the operation leaves once done: the set in the target, and the
  // previous set beside it (empty: none).
  Tree done_target() const { return operation_ == Operation::kRevert ? old_tree_ : new_tree_; }
  Tree done_previous() const {
    return operation_ == Operation::kRevert               ? Tree()
           : operation_ == Operation::kInstallDuringTrial ? older_tree_
                                                          : old_tree_;
  }
  void expect_done() const {
    EXPECT_EQ(tree_of(target_), done_target());
    if (done_previous().empty()) {
      EXPECT_EQ(install_test::names_in(parent_), std::set<std::string>{"wifi"});
    } else {
      EXPECT_EQ(install_test::names_in(parent_), (std::set<std::string>{"wifi", ".wifi.previous"}));
      EXPECT_EQ(tree_of(previous_), done_previous());
    }
  }

  // strace's arguments for the calls named (a list, for -e trace=), with
  // each exchange failing as where the file system cannot exchange when
  // fallback. Only a traced call can be injected.
  static std::vector<std::string> tracing(const std::string& calls, bool fallback) {
    if (!fallback) return {"-e", "trace=" + calls};
    return {"-e", "trace=" + calls + ",renameat2", "-e", "inject=renameat2:error=EINVAL"};
  }

  // One whole install under strace -y, tracing calls; its calls.
  std::vector<Call> trace_install(const std::string& calls, bool fallback) {
    std::vector<std::string> args = {"-y", "-o", trace_};
    for (const std::string& arg : tracing(calls, fallback)) args.push_back(arg);
    const Outcome outcome = install_test::run(traced(args), install_test::traced_environment());
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, installed_line());
    EXPECT_EQ(outcome.err, "");
    return calls_of(test_support::read_file(trace_));
  }

  std::string installed_line() const {
    if (operation_ == Operation::kRevert) {
      return GetParam() == Installer::kCProgram
                 ? "reverted\n"
                 : target_ + ": config version 5 put back, the set on trial removed\n";
    }
    if (GetParam() == Installer::kCProgram) return "installed 6\n";
    return target_ + ": config version 6 installed, authentic, signed by key " +
           test_support::trusted_key().id_hex() + "\n";
  }

  void kill_at_every_change(bool fallback);
  void check_power_cut_order(bool fallback);
  void check_revert_order(bool fallback);
  void check_switch_back(bool fallback);

  Operation operation_ = Operation::kInstall;
  test_support::TempDir work_;
  const std::string root_ = work_ / "device/", parent_ = root_ + "data/vendor/firmware/",
                    target_ = parent_ + "wifi/", previous_ = parent_ + ".wifi.previous/",
                    keys_ = work_ / "keys/", old_src_ = work_ / "old/", new_src_ = work_ / "new/",
                    older_src_ = work_ / "older/", trace_ = work_ / "trace";
  Tree old_tree_, new_tree_, older_tree_;
};

void InstallTraceTest::kill_at_every_change(bool fallback) {
  // Which calls change the file system, as the K-th call of their name.
  std::vector<std::pair<Call, int>> points;
  std::map<std::string, int> seen;
  for (const Call& call : trace_install(kChangingCalls, fallback)) {
    const int k = ++seen[call.name];
    // The injected failure of the exchange is no call to kill at.
    if (fallback && call.name == "renameat2") continue;
    if (changes_files(call, work_.path())) points.push_back({call, k});
  }
  ASSERT_GT(points.size(), operation_ == Operation::kRevert ? 5u : 30u);

  int ended_old = 0, ended_new = 0, ended_without_target = 0;
  for (const auto& [call, k] : points) {
    const std::string point = call.name + " #" + std::to_string(k) + ": " + call.args;
    SCOPED_TRACE(point);
    restore_old_set();
    std::vector<std::string> args = {
        "-o", trace_, "-e", "inject=" + call.name + ":signal=KILL:when=" + std::to_string(k)};
    for (const std::string& arg : tracing(call.name, fallback)) args.push_back(arg);
    install_test::run(traced(args), install_test::traced_environment());
    ASSERT_NE(test_support::read_file(trace_).find("+++ killed by SIGKILL +++"), std::string::npos)
        << "the install was not killed: its calls differ from the traced run's";

    const Tree found = tree_of(target_);
    if (found.empty() && fallback && call.name == "renameat" && argument(call, 3) == "wifi") {
      // Between the fallback's two renames: no set, the old one parked.
      ++ended_without_target;
    } else {
      const bool old_set = found == old_tree_;
      ASSERT_TRUE(old_set || found == new_tree_) << "the target holds neither set whole";
      ++(old_set ? ended_old : ended_new);
      const Outcome verified = install_test::tool({"verify", "--keys", keys_, "--dir", target_});
      EXPECT_EQ(verified.status, 0) << verified.err;
      EXPECT_EQ(install_test::tool({"version", "--dir", target_}).out, old_set ? "5\n" : "6\n");
    }

    // The next run settles what the kill left and completes; a revert
    // killed once its switch was done has no previous set left to put
    // back.
    const Outcome again =
        operation_ == Operation::kRevert
            ? install_test::tool({"revert", "--root", root_})
            : install_test::tool({"install", "--keys", keys_, "--root", root_, new_src_});
    if (operation_ == Operation::kRevert && again.status == 1) {
      EXPECT_EQ(again.err, "wifi-fw-config: cannot revert " + target_ +
                               ": there is no previous set " + previous_ + "\n");
      // The switch was done, or (the fallback's moment) the previous set
      // was about to take the target's name.
      EXPECT_TRUE(found == old_tree_ || (fallback && found.empty()))
          << "no previous set, and the previous set is not back";
    } else {
      ASSERT_EQ(again.status, 0) << again.err;
    }
    expect_done();
  }
  printf("%zu kills: %d ended with the old set, %d with the new set, %d with none\n", points.size(),
         ended_old, ended_new, ended_without_target);
  EXPECT_GT(ended_old, 0);
  EXPECT_GT(ended_new, 0);
  EXPECT_EQ(ended_without_target, fallback ? 1 : 0);
}

TEST_P(InstallTraceTest, KilledAtEveryChangeTheTargetIsTheOldSetOrTheNew) {
  kill_at_every_change(false);
}

TEST_P(InstallTraceTest, KilledAtEveryChangeOfTheFallbackOnlyTheMomentBetweenItsRenamesHasNoSet) {
  kill_at_every_change(true);
}

TEST_P(InstallTraceTest, KilledAtEveryChangeDuringATrialThePreviousSetStays) {
  operation_ = Operation::kInstallDuringTrial;
  restore_old_set();
  kill_at_every_change(false);
}

TEST_P(InstallTraceTest, KilledAtEveryChangeOfARevertTheTargetIsTheSetOnTrialOrThePrevious) {
  operation_ = Operation::kRevert;
  restore_old_set();
  kill_at_every_change(false);
}

TEST_P(InstallTraceTest, KilledAtEveryChangeOfARevertByTheFallback) {
  operation_ = Operation::kRevert;
  restore_old_set();
  kill_at_every_change(true);
}

// The order that a power cut needs: each file's data flushed after its last
// write and before its directory is, each subdirectory before the new
// set's directory, that before the switch, the parent after the switch, and
// the old set removed only after that.
void InstallTraceTest::check_power_cut_order(bool fallback) {
  // renameat beside rename: the fallback renames relative to the parent.
  const std::vector<Call> calls = trace_install(
      "openat,write,pwrite64,writev,copy_file_range,sendfile,fsync,fdatasync,renameat2,rename,"
      "renameat,unlinkat,mkdirat",
      fallback);
  const std::string parent = parent_.substr(0, parent_.size() - 1);
  std::string new_dir;
  std::map<std::string, size_t> last_write, flushed;
  std::vector<std::string> made;  // files and subdirectories of the new set
  std::vector<size_t> switches, removals, parent_flushes;
  for (size_t i = 0; i < calls.size(); ++i) {
    const Call& call = calls[i];
    const std::string file = named_file(call.args);
    if (call.name == "mkdirat") {
      const std::string path = file + "/" + argument(call, 1);
      if (file == parent && (argument(call, 1).rfind(".wifi.new-", 0) == 0 ||
                             argument(call, 1).rfind(".wifi.keep-", 0) == 0)) {
        new_dir = path;
      } else if (!new_dir.empty() && file.rfind(new_dir, 0) == 0) {
        made.push_back(path);
      }
    } else if (call.name == "openat" && call.args.find("O_CREAT") != std::string::npos) {
      made.push_back(named_file(call.result));
    } else if (call.name == "write" || call.name == "pwrite64" || call.name == "writev") {
      last_write[file] = i;
    } else if (call.name == "fsync" || call.name == "fdatasync") {
      flushed.emplace(file, i);
      if (file == parent) parent_flushes.push_back(i);
    } else if ((call.name == "renameat2" || call.name == "renameat" || call.name == "rename") &&
               call.result.rfind("0", 0) == 0) {
      switches.push_back(i);
    } else if (call.name == "unlinkat") {
      removals.push_back(i);
    }
  }
  ASSERT_FALSE(new_dir.empty()) << "no new directory beside the target";
  // The config-info and signature files, four listed files, wlan/, wlan/fw/.
  ASSERT_EQ(made.size(), 8u);
  ASSERT_EQ(flushed.count(new_dir), 1u) << "the new directory is never flushed";
  for (const std::string& path : made) {
    SCOPED_TRACE(path);
    ASSERT_EQ(flushed.count(path), 1u) << "never flushed";
    if (last_write.count(path) > 0) {
      EXPECT_GT(flushed[path], last_write[path]) << "flushed before its last write";
    }
    const std::string dir = path.substr(0, path.rfind('/'));
    ASSERT_EQ(flushed.count(dir), 1u);
    EXPECT_LT(flushed[path], flushed[dir]) << "flushed after its directory";
  }
  // The switch, then (where no trial is pending) the keeping of the set
  // replaced as the previous one.
  const bool keeps = operation_ == Operation::kInstall;
  ASSERT_EQ(switches.size(), (fallback ? 2u : 1u) + (keeps ? 1u : 0u));
  EXPECT_EQ(calls[switches.front()].name, fallback ? "renameat" : "renameat2");
  EXPECT_LT(flushed[new_dir], switches.front()) << "switched before the new set is flushed";
  const size_t switched = switches[fallback ? 1 : 0];
  const auto parent_flush_after = [&](size_t i) {
    for (const size_t flush : parent_flushes) {
      if (flush > i) return flush;
    }
    return calls.size();
  };
  ASSERT_LT(parent_flush_after(switched), calls.size()) << "the parent is never flushed";
  if (keeps) {
    const Call& keep = calls[switches.back()];
    EXPECT_EQ(argument(keep, 1).substr(0, 11), ".wifi.keep-");
    EXPECT_EQ(argument(keep, 3), ".wifi.previous");
    EXPECT_GT(switches.back(), parent_flush_after(switched))
        << "the set replaced kept before the switch is durable";
    EXPECT_LT(parent_flush_after(switches.back()), calls.size())
        << "the parent is not flushed after the set replaced is kept";
    EXPECT_TRUE(removals.empty()) << "the set replaced is removed";
  } else {
    ASSERT_FALSE(removals.empty()) << "the set on trial is not removed";
    EXPECT_GT(removals.front(), parent_flush_after(switched))
        << "the set on trial removed before the switch is durable";
    const Call& last = calls[removals.back()];
    EXPECT_EQ(named_file(last.args), parent);
    EXPECT_EQ(argument(last, 1).substr(0, 10), fallback ? ".wifi.old-" : ".wifi.new-");
    EXPECT_EQ(argument(last, 2), "AT_REMOVEDIR");
  }
  expect_done();
}

TEST_P(InstallTraceTest, FlushesInTheOrderAPowerCutNeeds) { check_power_cut_order(false); }

TEST_P(InstallTraceTest, FallbackFlushesInTheOrderAPowerCutNeeds) { check_power_cut_order(true); }

TEST_P(InstallTraceTest, DuringATrialFlushesInTheOrderAPowerCutNeeds) {
  operation_ = Operation::kInstallDuringTrial;
  restore_old_set();
  check_power_cut_order(false);
}

// A revert: the previous set renamed to its bound name, exchanged with the
// set on trial, the parent flushed, and only then the rejected set
// removed.
void InstallTraceTest::check_revert_order(bool fallback) {
  operation_ = Operation::kRevert;
  restore_old_set();
  const std::vector<Call> calls =
      trace_install("openat,fsync,fdatasync,renameat2,rename,renameat,unlinkat", fallback);
  const std::string parent = parent_.substr(0, parent_.size() - 1);
  std::vector<size_t> renames, parent_flushes, removals;
  for (size_t i = 0; i < calls.size(); ++i) {
    const Call& call = calls[i];
    if ((call.name == "renameat2" || call.name == "renameat" || call.name == "rename") &&
        call.result.rfind("0", 0) == 0) {
      renames.push_back(i);
    } else if ((call.name == "fsync" || call.name == "fdatasync") &&
               named_file(call.args) == parent) {
      parent_flushes.push_back(i);
    } else if (call.name == "unlinkat") {
      removals.push_back(i);
    }
  }
  ASSERT_EQ(renames.size(), fallback ? 3u : 2u);
  const Call& bound = calls[renames.front()];
  EXPECT_EQ(argument(bound, 1), ".wifi.previous");
  EXPECT_EQ(argument(bound, 3).substr(0, 13), ".wifi.revert-");
  EXPECT_EQ(calls[renames[1]].name, fallback ? "renameat" : "renameat2");
  ASSERT_FALSE(parent_flushes.empty()) << "the parent is never flushed";
  EXPECT_GT(parent_flushes.back(), renames.back()) << "the parent flushed before the switch";
  ASSERT_FALSE(removals.empty()) << "the rejected set is not removed";
  EXPECT_GT(removals.front(), parent_flushes.back())
      << "the rejected set removed before the switch is durable";
  const Call& last = calls[removals.back()];
  EXPECT_EQ(named_file(last.args), parent);
  EXPECT_EQ(argument(last, 1).substr(0, fallback ? 10 : 13),
            fallback ? ".wifi.old-" : ".wifi.revert-");
  EXPECT_EQ(argument(last, 2), "AT_REMOVEDIR");
  expect_done();
}

TEST_P(InstallTraceTest, ARevertFlushesInTheOrderAPowerCutNeeds) { check_revert_order(false); }

TEST_P(InstallTraceTest, ARevertByTheFallbackFlushesInTheOrderAPowerCutNeeds) {
  check_revert_order(true);
}

TEST_P(InstallTraceTest, WritesTheBytesThatTheCheckReadNotTheSourcesLaterOnes) {
  // Stopped at its lock, taken after the snapshot of the source is opened
  // and before anything is written, while the source becomes another set
  // that checks: a tool that read the source again would install that one.
  install_test::Running running = install_test::start(
      traced({"-o", trace_, "-e", "trace=flock", "-e", "inject=flock:signal=STOP"}),
      install_test::traced_environment());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  std::string trace;
  while (std::chrono::steady_clock::now() < deadline) {
    if (fs::exists(trace_)) trace = test_support::read_file(trace_);
    if (trace.find("--- stopped by SIGSTOP ---") != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_NE(trace.find("--- stopped by SIGSTOP ---"), std::string::npos) << trace;
  fs::remove_all(new_src_);
  install_test::write_set(new_src_, 7, {{"regdb.bin", "regdb 7"}, {"wlan/board.bin", "board 7"}});
  ASSERT_EQ(kill(std::stoi(trace), SIGCONT), 0);  // the trace's lines start with the pid

  const Outcome outcome = install_test::finish(running);
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.out, installed_line());
  EXPECT_EQ(tree_of(target_), new_tree_);
}

// The check of the installed copy, once it is switched in, fails (its
// config-info file cannot be read: EIO injected): the old set goes back.
void InstallTraceTest::check_switch_back(bool fallback) {
  const std::vector<Call> calls = trace_install("openat,renameat2,renameat", fallback);
  restore_old_set();
  int k = 0, reread = 0;
  bool switched = false;
  for (const Call& call : calls) {
    if (call.name != "openat") {
      switched = switched || call.result.rfind("0", 0) == 0;
      continue;
    }
    ++k;
    if (switched && reread == 0 && named_file(call.args) + "/" == target_ &&
        argument(call, 1) == kConfigInfoFileName) {
      reread = k;
    }
  }
  ASSERT_NE(reread, 0) << "the installed copy is not checked after the switch";

  std::vector<std::string> args = {"-o", trace_, "-e",
                                   "inject=openat:error=EIO:when=" + std::to_string(reread)};
  for (const std::string& arg : tracing("openat", fallback)) args.push_back(arg);
  const Outcome outcome = install_test::run(traced(args), install_test::traced_environment());
  const std::string check_line = "E WiFiFirmwareConfigLib: authenticity check: config info file " +
                                 target_ + kConfigInfoFileName +
                                 " read error: Input/output error.\n";
  const std::string why =
      "the installed copy in " + target_ + " does not check; the set installed before is back";
  if (GetParam() == Installer::kTool) {
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err,
              check_line + "wifi-fw-config: " + new_src_ + " not installed: " + why + "\n");
  } else {
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.out, "not installed: install_check_failed\n");
    EXPECT_EQ(outcome.err,
              check_line + "E WiFiFirmwareConfigLib: install into " + target_ + ": " + why + ".\n");
  }
  EXPECT_EQ(tree_of(target_), old_tree_);
  EXPECT_EQ(install_test::names_in(parent_), std::set<std::string>{"wifi"});
}

TEST_P(InstallTraceTest, AnInstalledCopyThatDoesNotCheckIsSwitchedBack) {
  check_switch_back(false);
}

TEST_P(InstallTraceTest, AnInstalledCopyThatDoesNotCheckIsSwitchedBackByTheFallback) {
  check_switch_back(true);
}

INSTANTIATE_TEST_SUITE_P(ByToolAndByLibrary, InstallTraceTest,
                         ::testing::Values(Installer::kTool, Installer::kCProgram), name_of);

}  // namespace
