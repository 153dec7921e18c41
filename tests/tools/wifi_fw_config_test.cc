// End-to-end tests of the wifi-fw-config program.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "files.h"
#include "json_document.h"

// POSIX leaves the declaration of environ to the program. run_program hands it to posix_spawn
// unchanged, so the child shell has the PATH on which it looks up names such as sha1sum and
// python3.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using test_support::sha1sum_of;
using test_support::sha256sum_of;
using test_support::TempDir;
using test_support::write_file;
using tool_test::json_difference;

// status is the exit code, or -1 when the process was ended by a signal or killed at the time
// limit. out and err hold the captured bytes as they were written, so tests can compare whole
// texts.
struct Outcome {
  int status;
  std::string out, err;
};

// Copies the stream buffer whole, in binary mode, so NUL bytes and line ends come through
// unchanged. A file that is missing or cannot be opened gives the same empty string as an empty
// one; a caller that has to tell them apart must look for the file itself.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs program (found on PATH) with args, in cwd when given, standard
// input from /dev/null unless redirect (shell redirections, such as
// ">/dev/full") says otherwise. A run that has not ended after 20 seconds
// is killed and has status -1.
Outcome run_program(const std::string& program, std::vector<std::string> args,
                    const std::string& cwd = "", const std::string& redirect = "") {
  // Output goes to two files in a fresh temporary directory and not to pipes, so a program that
  // prints much does not block for want of a reader while the loop below merely waits. The
  // directory must outlive the child and the read_file calls.
  TempDir capture;
  const std::string out = capture / "out", err = capture / "err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // The program becomes $0 and its arguments "$@", so the shell hands on names with spaces, quotes
  // or newlines untouched. With a cwd, that is $1, and shift drops it before the exec. The exec
  // makes the program take over the shell's process, so pid, kill and the wait status belong to
  // the program itself.
  std::string shell_line =
      cwd.empty() ? "exec \"$0\" \"$@\"" : "cd \"$1\" && shift && exec \"$0\" \"$@\"";
  // The redirection joins the exec, after any cd, so "<SUMS" is looked up in cwd. The shell
  // applies it over the descriptors set by the file actions: with ">/dev/full" the capture file
  // gets nothing and out comes back empty.
  shell_line += " " + redirect;
  std::vector<std::string> words = {"/bin/sh", "-c", shell_line, program};
  // The position matters: cwd must come directly after program to be $1. For program p, cwd /d and
  // argument a the words are /bin/sh -c LINE p /d a, which ends as p run in /d with the argument
  // a.
  if (!cwd.empty()) words.push_back(cwd);
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid;
  EXPECT_EQ(posix_spawn(&pid, "/bin/sh", &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  int wstatus = 0;
  // With WNOHANG, waitpid returns 0 while the child runs, so the loop sleeps 10 ms between looks.
  // waited_ms adds up the sleeps and not the clock: the limit is reached after 2000 of them, which
  // takes at least 20 seconds.
  for (int waited_ms = 0; waitpid(pid, &wstatus, WNOHANG) == 0; waited_ms += 10) {
    if (waited_ms >= 20000) {
      kill(pid, SIGKILL);
      // This wait blocks until the kill has taken effect. It reaps the child and makes sure the
      // program no longer writes to the capture files when they are read.
      waitpid(pid, &wstatus, 0);
      return {-1, read_file(out), read_file(err)};
    }
    usleep(10000);
  }
  return {WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1, read_file(out), read_file(err)};
}

// Runs the tool with args, in cwd when given, with redirections when given.
Outcome run(std::vector<std::string> args, const std::string& cwd = "",
            const std::string& redirect = "") {
  return run_program(WIFI_FW_CONFIG, std::move(args), cwd, redirect);
}

// The name pack writes in its directory when no -o is given, and the one that --dir and --root
// lead to.
constexpr char kInfo[] = "ostrel_wifi_firmware_config_info.pb";

// How show prints the entry that pack writes for the file at path, listed
// as name: every field, the digests by sha1sum and sha256sum.
std::string shown_entry(const std::string& path, const std::string& name) {
  // The digests and the size are taken from the file at the time of the call. A test must
  // therefore build its expectation while the file still has the content that was packed.
  return "  " + name + "\n    sha1_checksum    " + sha1sum_of(path) + "\n    sha256_checksum  " +
         sha256sum_of(path) + "\n    size             " + std::to_string(fs::file_size(path)) +
         "\n";
}
// The library's line when it has no list of files to check. Tests put the loader's read error
// before it or the tool's own reason after it, and since stderr is compared as one string, that
// order is part of the expectation.
constexpr char kNotAvailable[] = "E WiFiFirmwareConfigLib: integrity check: no config info file or "
                                 "file info is not available.\n";

// A device tree: default copy version 100 with one file, OTA copy version
// 101 with two.
class ToolTest : public ::testing::Test {
 protected:
  // ASSERT_EQ inside make_tree returns from make_tree alone, but GoogleTest does not run the test
  // body after a fatal failure in SetUp. A test that calls make_tree itself has no such stop.
  void SetUp() override { make_tree(); }

  // Makes the tree, or makes it whole again.
  void make_tree() {
    // The two board.bin differ in content, so their digests tell the copies apart. Tests also
    // count on the exact bytes: "board rev 2" gives the size 11 and "regdb" the size 5 in the
    // output of show --json.
    write_file(vendor_ + "board.bin", "factory board");
    write_file(ota_ + "board.bin", "board rev 2");
    write_file(ota_ + "sub/regdb.bin", "regdb");
    // The files must be there before pack runs, since it records their digests and sizes. Without
    // -o it writes the config-info file into --dir, in place of one that a test changed, so a
    // second call restores the set.
    ASSERT_EQ(run({"pack", "--config-version", "100", "--dir", vendor_, "board.bin"}).status, 0);
    ASSERT_EQ(run({"pack", "--config-version", "101", "--dir", ota_, "board.bin", "sub/regdb.bin"})
                  .status,
              0);
  }

  // Members are initialized in the order of their declaration, and vendor_ and ota_ are built from
  // root_, so root_ must stay first.
  TempDir root_;
  // This path and ota_ end in a slash because tests append file names to them directly and the
  // tool prints its directories in that form.
  const std::string vendor_ = root_ / "vendor/firmware/";
  const std::string ota_ = root_ / "data/vendor/firmware/wifi/";
};

TEST_F(ToolTest, StatusShowsBothVersionsAndTheVerdict) {
  const Outcome r = run({"status", "--root", root_.path()});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "default config version  100  (" + vendor_ + ")\n" +
                       "OTA config version      101  (" + ota_ + ")\n" +
                       "OTA config files        intact\n");
  // An intact set leaves stderr empty at the normal verbosity; the lines with the computed
  // checksums need -v.
  EXPECT_EQ(r.err, "");
}

// A --root or --dir that does not exist, or is no directory, is a mistake
// in the command: exit 2 with a line naming it, nothing on stdout. A root
// that exists without an OTA copy is a device image all the same: a
// verdict.
TEST_F(ToolTest, DirectoriesThatDoNotExistExitWithTwo) {
  // absent is not created and file is a regular file, so the same check meets two different system
  // errors, and the message must carry the right one.
  const std::string absent = root_ / "absent", file = vendor_ + "board.bin";
  // This directory exists, so in the cases with --keys the directory under test is the sole one
  // that can be refused.
  fs::create_directory(root_ / "keys");
  const std::string keys = root_ / "keys";
  // absent + "/" checks that the message repeats the argument as typed, trailing slash included,
  // and that the slash does not change the reason.
  for (const auto& [dir, why] :
       {std::pair{absent, "No such file or directory"},
        std::pair{absent + "/", "No such file or directory"}, std::pair{file, "Not a directory"}}) {
    // flag is the option that the expected message must name. The commands come with --root,
    // --dir, --json and --keys because each of these ways has to refuse the directory before it
    // prints part of an answer or a document.
    const struct {
      std::vector<std::string> args;
      std::string flag;
    } cases[] = {
        {{"status", "--root", dir}, "--root"},
        {{"status", "--json", "--root", dir}, "--root"},
        {{"verify", "--root", dir}, "--root"},
        {{"verify", "--dir", dir}, "--dir"},
        {{"verify", "--json", "--dir", dir}, "--dir"},
        {{"verify", "--keys", keys, "--dir", dir}, "--dir"},
        {{"verify", "--keys", keys, "--root", dir}, "--root"},
        {{"cat", "--root", dir, "board.bin"}, "--root"},
        {{"cat", "--keys", keys, "--dir", dir, "board.bin"}, "--dir"},
        {{"version", "--root", dir}, "--root"},
        {{"version", "--dir", dir}, "--dir"},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.args[0] + " " + c.flag + " " + dir);
      const Outcome r = run(c.args);
      EXPECT_EQ(r.status, 2);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, "wifi-fw-config: " + c.args[0] + ": " + c.flag + " " + dir + ": " + why +
                           "; see 'wifi-fw-config " + c.args[0] + " --help'\n");
    }
  }
  // An empty root: no OTA copy, a verdict.
  TempDir empty;
  // What differs from the loop above is the exit code: 1 is a no from a command that did its work,
  // 2 a command that could not be carried out as given. -q drops the library's lines.
  const Outcome r = run({"-q", "status", "--root", empty.path()});
  EXPECT_EQ(r.status, 1);
  // The / of TempDir binds tighter than +, so empty / "vendor/firmware/" is a full path before the
  // text around it is joined.
  EXPECT_EQ(r.out, "default config version  none  (" + empty / "vendor/firmware/" + ")\n" +
                       "OTA config version      none  (" + empty / "data/vendor/firmware/wifi/" +
                       ")\n" + "OTA config files        NOT intact\n");
  EXPECT_EQ(run({"-q", "verify", "--root", empty.path()}).status, 1);
  EXPECT_EQ(run({"-q", "verify", "--dir", empty.path()}).status, 1);
  EXPECT_EQ(run({"-q", "version", "--root", empty.path()}).status, 1);
}

TEST_F(ToolTest, StatusNamesABrokenOtaFile) {
  // Taken before the file is overwritten, because the message quotes the checksum that the set
  // lists. That is the digest of the packed content, not of "tampered".
  const std::string expected = sha1sum_of(ota_ + "sub/regdb.bin");
  write_file(ota_ + "sub/regdb.bin", "tampered");
  const Outcome r = run({"status", "--root", root_.path()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("OTA config files        NOT intact\n"), std::string::npos);
  // One line for the one file that fails. board.bin comes before it in the list, is intact, and
  // leaves no line without -v.
  EXPECT_EQ(r.err, "E WiFiFirmwareConfigLib: integrity check failure for file: " + ota_ +
                       "sub/regdb.bin, expected checksum is: " + expected + "\n");
}

TEST_F(ToolTest, StatusWithoutAnOtaCopy) {
  // The OTA files themselves stay in place. Without the config-info file there is no version to
  // show and no list to check them against, so the verdict is a no.
  fs::remove(ota_ + kInfo);
  const Outcome r = run({"-q", "status", "--root", root_.path()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "default config version  100  (" + vendor_ + ")\n" +
                       "OTA config version      none  (" + ota_ + ")\n" +
                       "OTA config files        NOT intact\n");
  EXPECT_EQ(r.err, "");
}

TEST_F(ToolTest, VersionOfEachCopy) {
  // The default copy has version 100 and the OTA copy 101, so the number shows which one was read;
  // with --root alone it is the default copy's. The last case names a config-info file directly,
  // without a directory to search.
  const struct {
    std::vector<std::string> args;
    int status;
    const char* out;
  } cases[] = {
      {{"version", "--root", root_.path()}, 0, "100\n"},
      {{"version", "--root", root_.path(), "--default"}, 0, "100\n"},
      {{"version", "--root", root_.path(), "--ota"}, 0, "101\n"},
      {{"version", "--dir", ota_}, 0, "101\n"},
      {{"version", "--dir", ota_.substr(0, ota_.size() - 1)}, 0, "101\n"},  // slash added
      {{"version", vendor_ + kInfo}, 0, "100\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    const Outcome r = run(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
  }
}

// FILE CHECKSUM as sha1sum -c and sha256sum -c take it: either digest by
// its length, either case; anything else is a usage error, before any
// file is read.
TEST_F(ToolTest, VerifyOneFileTakesEitherDigestInEitherCase) {
  const std::string file = ota_ + "board.bin";
  const std::string sha1 = sha1sum_of(file), sha256 = sha256sum_of(file);
  std::string upper1 = sha1, upper256 = sha256;
  for (char& c : upper1) c = static_cast<char>(toupper(c));
  for (char& c : upper256) c = static_cast<char>(toupper(c));
  std::string wrong256 = sha256;
  // Changing the last digit keeps 64 hexadecimal characters, so this must fail as a mismatch with
  // exit 1 and not as a malformed CHECKSUM with exit 2. A final 0 becomes 1 and any other digit
  // becomes 0, so the result differs from every possible digest.
  wrong256[63] = wrong256[63] == '0' ? '1' : '0';
  const std::string malformed = "' is malformed: not 40 (SHA-1) or 64 (SHA-256) hexadecimal "
                                "characters; see 'wifi-fw-config verify --help'\n";
  // The malformed lengths sit right beside the two allowed ones: 39 and 41 for SHA-1, 63 and 65
  // for SHA-256. The case that ends in g has the right 40 characters, but one of them is no
  // hexadecimal digit.
  const struct {
    std::string checksum;
    int status;
  } cases[] = {
      {sha1, 0},
      {upper1, 0},
      {sha256, 0},
      {upper256, 0},
      {wrong256, 1},
      {sha256.substr(0, 40), 1},  // a SHA-1 by its length, not a prefix of the SHA-256
      {"abc", 2},
      {sha1 + "0", 2},
      {sha1.substr(1), 2},
      {sha256.substr(1), 2},
      {sha256 + "0", 2},
      {sha1.substr(1) + "g", 2},
      {"", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.checksum);
    const Outcome r = run({"verify", file, c.checksum});
    EXPECT_EQ(r.status, c.status);
    // Exits 0 and 1 come with a verdict line. A usage error leaves stdout empty, since no verdict
    // was reached.
    EXPECT_EQ(r.out, c.status == 0   ? file + ": intact\n"
                     : c.status == 1 ? file + ": NOT intact\n"
                                     : "");
    // A mismatch is an answer and goes to stdout alone; stderr has a line just for the malformed
    // cases, and that line quotes the CHECKSUM as it was given.
    EXPECT_EQ(r.err,
              c.status == 2 ? "wifi-fw-config: verify: CHECKSUM '" + c.checksum + malformed : "");
  }
  // The SHA-1 form still logs its checksum with -v.
  EXPECT_EQ(run({"-v", "verify", file, upper1}).err,
            "D WiFiFirmwareConfigLib: The checksum of file: " + file + " is " + sha1 + "\n");
}

// One failure, one line: the tool's, in place of the library's.
TEST_F(ToolTest, VersionOfAMissingFileIsNoneWithOneLine) {
  // For a file that cannot be read, version still prints a word on stdout, so a caller that
  // captures the output gets "none" and not an empty string. The exit status of 1 says the same.
  const Outcome r = run({"version", root_ / "absent.pb"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "none\n");
  // The path and the name are joined here without a slash between them, which relies on path()
  // ending in one.
  EXPECT_EQ(r.err, "wifi-fw-config: " + root_.path() + "absent.pb: No such file or directory\n");
}

TEST_F(ToolTest, VerifyAConfigSetAndOneFile) {
  const std::string board = sha1sum_of(ota_ + "board.bin");
  const Outcome dir = run({"verify", "--dir", ota_});
  EXPECT_EQ(dir.status, 0);
  EXPECT_EQ(dir.out, ota_ + ": intact\n");
  EXPECT_EQ(dir.err, "");

  // The -v stands after the command name and makes the library log what it computed. The two lines
  // come in the order in which the names were given to pack, so the expectation depends on the
  // call in make_tree.
  const Outcome verbose = run({"verify", "-v", "--root", root_.path()});
  EXPECT_EQ(verbose.status, 0);
  EXPECT_EQ(verbose.err, "D WiFiFirmwareConfigLib: The checksum of file: " + ota_ +
                             "board.bin is " + board + "\n" +
                             "D WiFiFirmwareConfigLib: The checksum of file: " + ota_ +
                             "sub/regdb.bin is " + sha1sum_of(ota_ + "sub/regdb.bin") + "\n");

  EXPECT_EQ(run({"verify", ota_ + "board.bin", board}).status, 0);
  // Forty zeros are a well-formed SHA-1, so the outcome is a mismatch and not a usage error. Later
  // tests use the same string as their wrong digest.
  const Outcome wrong = run({"verify", ota_ + "board.bin", std::string(40, '0')});
  EXPECT_EQ(wrong.status, 1);
  EXPECT_EQ(wrong.out, ota_ + "board.bin: NOT intact\n");
}

// A config-info file that loads but says too little: the library writes
// no line (version) or one that speaks of no file (verify); the tool says
// what the file lacks.
TEST_F(ToolTest, ConfigInfoFileThatIsEmptyOrListsNothingIsNamed) {
  TempDir empty, version_only, keys;
  write_file(empty / kInfo, "");
  write_file(version_only / kInfo, std::string("\x08\x07", 2));  // version 7, no file
  write_file(vendor_ + kInfo, "");
  // The explicit length is needed here: without it the string would stop at the NUL byte, which
  // gives the entry its length of 0, and the file would hold a lone tag.
  write_file(root_ / "entry_only.pb", std::string("\x12\x00", 2));  // one empty entry
  // After the tag 0x08 come five varint bytes of seven bits each, lowest first. Four times 0x7f
  // gives 28 one bits and 0x0f four more, 32 in all, which is 4294967295. pack refuses that
  // number, so the file is written byte by byte.
  write_file(root_ / "all_ones.pb", std::string("\x08\xff\xff\xff\xff\x0f", 6));
  // keygen takes a path prefix and leaves vendor.pub.pem there. The copy below gives keys a public
  // key, so the --keys case fails for the empty config-info file and not for want of a key.
  ASSERT_EQ(run({"keygen", root_ / "vendor"}).status, 0);
  fs::copy_file(root_ / "vendor.pub.pem", keys / "vendor.pub.pem");
  const std::string empty_info = empty / kInfo, tool = "wifi-fw-config: ";
  // In the verify cases the library's line comes first and the tool's reason second. The --root
  // case shows that a config-info file found by way of the root is named by its full path, as one
  // given directly is.
  const struct {
    std::vector<std::string> args;
    std::string out, err;
  } cases[] = {
      {{"version", "--dir", empty.path()}, "none\n", tool + empty_info + ": is empty\n"},
      {{"version", empty_info}, "none\n", tool + empty_info + ": is empty\n"},
      {{"version", "--root", root_.path()}, "none\n", tool + vendor_ + kInfo + ": is empty\n"},
      {{"version", root_ / "entry_only.pb"},
       "none\n",
       tool + root_ / "entry_only.pb" + ": carries no config version\n"},
      {{"version", root_ / "all_ones.pb"},
       "none\n",
       tool + root_ / "all_ones.pb" + ": carries config version 4294967295, which means none\n"},
      {{"verify", "--dir", empty.path()},
       empty.path() + ": NOT intact\n",
       kNotAvailable + tool + empty_info + ": is empty\n"},
      {{"verify", "--dir", version_only.path()},
       version_only.path() + ": NOT intact\n",
       kNotAvailable + tool + version_only / kInfo + ": lists no file\n"},
      {{"verify", "--keys", keys.path(), "--dir", empty.path()},
       empty.path() + ": NOT authentic\n",
       "E WiFiFirmwareConfigLib: authenticity check: config info file " + empty_info +
           " lists no file.\n" + tool + empty_info + ": is empty\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    const Outcome r = run(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
  }
}

TEST_F(ToolTest, VerifyOfADirectoryWithoutAConfigSet) {
  TempDir empty;
  // Two library lines belong to this one failure: the loader's reason for the missing file, then
  // the check's answer that it has nothing to work on. The exit is 1 and not 2, since the
  // directory itself exists.
  const Outcome r = run({"verify", "--dir", empty.path()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "E WiFiFirmwareConfigLib: wifi firmware config info file in " + empty.path() +
                       kInfo + " read error: No such file or directory.\n" + kNotAvailable);
  // Both lines come from the library, so -q leaves stderr empty, and the reason is then given by
  // the exit status and the verdict alone.
  EXPECT_EQ(run({"-q", "verify", "--dir", empty.path()}).err, "");
}

// The library's lines on stderr are one line each, whatever a name holds.
TEST_F(ToolTest, LogLinesShowControlBytesOfNamesEscaped) {
  // name holds the raw bytes that go to the file system, shown the text expected in the log. A
  // newline becomes a backslash and an n, and the byte 0x1b becomes the four characters \x1b.
  const struct {
    const char* name;
    const char* shown;
  } cases[] = {{"new\nline", "new\\nline"}, {"escape\x1b[2K", "escape\\x1b[2K"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    write_file(root_ / c.name, "x");
    // Forty zeros do not match, hence exit 1. With -v the library logs the checksum it computed,
    // which puts the file's name into the line under test.
    const Outcome r = run({"-v", "verify", root_ / c.name, std::string(40, '0')});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "D WiFiFirmwareConfigLib: The checksum of file: " + root_.path() + c.shown +
                         " is " + sha1sum_of(root_ / c.name) + "\n");
  }
}

// ... and so are the tool's own.
TEST_F(ToolTest, ToolLinesShowControlBytesOfNamesEscaped) {
  // A carriage return and a backslash are covered as well: a, CR, b, backslash, c is shown as
  // a\rb\\c. Doubling the backslash keeps a name with a real newline apart from one that holds a
  // backslash and an n.
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"sha1", root_ / "new\nline"}, root_ / "new\\nline: No such file or directory"},
      {{"show", root_ / "escape\x1b[2K"}, root_ / "escape\\x1b[2K: No such file or directory"},
      {{"verify", root_ / "a\rb\\c", std::string(40, '0')},
       root_ / "a\\rb\\\\c: No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    EXPECT_EQ(run(c.args).err, "wifi-fw-config: " + c.err + "\n");
  }
}

// Names with a backslash, newline or carriage return are escaped as
// sha1sum escapes them.
TEST_F(ToolTest, Sha1PrintsWhatSha1sumPrints) {
  // The order matters, since the loop below starts at index 3 and the last check picks index 4.
  // "-dash" is why both argument lists begin with "--": without that it would be read as options.
  const std::vector<std::string> names = {"empty",       "big",       "vendor/firmware/board.bin",
                                          "back\\slash", "new\nline", "carriage\rreturn",
                                          "-dash"};
  write_file(root_ / "empty", "");
  write_file(root_ / "big", std::string(300000, 'z'));
  // The first three names have their content already, two from the lines above and board.bin from
  // the fixture. Each of the others holds its own name, so their digests differ and a line beside
  // the wrong name would show.
  for (size_t i = 3; i < names.size(); ++i) write_file(root_ / names[i], names[i]);
  std::vector<std::string> args = {"sha1", "--"};
  args.insert(args.end(), names.begin(), names.end());
  std::vector<std::string> sha1sum_args = {"--"};
  sha1sum_args.insert(sha1sum_args.end(), names.begin(), names.end());

  // Both programs run in root_ with the same relative names, so their output can be compared
  // without rewriting paths.
  const Outcome r = run(args, root_.path());
  const Outcome reference = run_program("sha1sum", sha1sum_args, root_.path());
  EXPECT_EQ(r.status, 0);
  ASSERT_EQ(reference.status, 0);
  EXPECT_EQ(r.out, reference.out);
  // A line with an escaped name starts with a backslash before the digest. This is checked
  // directly too, so that the comparison above cannot pass merely because both programs print the
  // name raw.
  EXPECT_NE(r.out.find("\\" + sha1sum_of(root_ / names[4]) + "  new\\nline\n"), std::string::npos);
}

TEST_F(ToolTest, Sha1ReportsAnUnreadableFileAndGoesOn) {
  // The unreadable name comes first, so the line for the second one proves that the command went
  // on. -q does not silence the tool's own reason for the failure.
  const Outcome r = run({"-q", "sha1", "absent", "vendor/firmware/board.bin"}, root_.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, sha1sum_of(vendor_ + "board.bin") + "  vendor/firmware/board.bin\n");
  EXPECT_EQ(r.err, "wifi-fw-config: absent: No such file or directory\n");
}

// sha1 -c checks a list as sha1sum -c does, line for line, with the tool's
// name in its lines on stderr; its exit status is 1 for a file that does not
// match or cannot be read, and 2 for a list improperly formatted (where
// sha1sum, without --strict, exits 0 or 1).
TEST_F(ToolTest, Sha1CheckChecksAListAsSha1sumDoes) {
  const TempDir work;
  // The files made here have different contents and so different digests, which makes a digest
  // placed beside the wrong name a sure mismatch.
  write_file(work / "a", "a\n");
  write_file(work / "b", "b\n");
  write_file(work / "new\nline", "n\n");
  write_file(work / "back\\slash", "s\n");
  write_file(work / "c\rr", "r\n");
  write_file(work / "n\\e\nw", "w\n");
  const std::string a = sha1sum_of(work / "a"), b = sha1sum_of(work / "b");
  const std::string a256 = sha256sum_of(work / "a");
  std::string upper = a;
  for (char& c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  const std::string good = a + "  a\n" + b + "  b\n";
  // Three lines for three outcomes: a matches, b is listed with the digest of another file, and
  // missing does not exist. One list thus gives one OK, one mismatch and one read failure, and
  // both warnings count 1.
  const std::string broken =
      a + "  a\n" + sha1sum_of(work / "new\nline") + "  b\n" + std::string(40, '0') + "  missing\n";
  const std::string warnings = "wifi-fw-config: WARNING: 1 listed file could not be read\n"
                               "wifi-fw-config: WARNING: 1 computed checksum did NOT match\n";
  // reference_status is kept apart from status because the two programs disagree on badly
  // formatted lists. reference falls back to sha1sum and is set in the --sha256 cases, where the
  // standard program is sha256sum.
  const struct {
    std::string what, list;
    std::vector<std::string> flags;
    int status, reference_status;  // ours, and sha1sum's
    std::string out, err;
    const char* reference = "sha1sum";
  } cases[] = {
      {"all match", good, {}, 0, 0, "a: OK\nb: OK\n", ""},
      {"a mismatch and a missing file",
       broken,
       {},
       1,
       1,
       "a: OK\nb: FAILED\nmissing: FAILED open or read\n",
       "wifi-fw-config: missing: No such file or directory\n" + warnings},
      {"--quiet",
       broken,
       {"--quiet"},
       1,
       1,
       "b: FAILED\nmissing: FAILED open or read\n",
       "wifi-fw-config: missing: No such file or directory\n" + warnings},
      {"--status",
       broken,
       {"--status"},
       1,
       1,
       "",
       "wifi-fw-config: missing: No such file or directory\n"},
      {"--status, all match", good, {"--status"}, 0, 0, "", ""},
      {"two lines improperly formatted",
       "junk\n" + good + " \n",
       {},
       2,
       0,
       "a: OK\nb: OK\n",
       "wifi-fw-config: WARNING: 2 lines are improperly formatted\n"},
      {"--status of a list improperly formatted", "junk\n" + good, {"--status"}, 2, 0, "", ""},
      {"nothing properly formatted",
       "junk\n\n",
       {},
       2,
       1,
       "",
       "wifi-fw-config: SUMS: no properly formatted checksum lines found\n"},
      {"comments, empty lines, CRLF, upper case, binary mode, a tab",
       "# made by hand\n\n" + a + "  a\r\n" + upper + " *a\n" + a + "\t a\n",
       {},
       0,
       0,
       "a: OK\na: OK\na: OK\n",
       ""},
      {"no mode after a line with one",
       a + "  a\n" + a + " a\n" + a + "\ta\n",
       {},
       2,
       0,
       "a: OK\n",
       "wifi-fw-config: WARNING: 2 lines are improperly formatted\n"},
      {"an escaped name",
       "\\" + sha1sum_of(work / "new\nline") + "  new\\nline\n",
       {},
       0,
       0,
       "\\new\\nline: OK\n",
       ""},
      {"names with a backslash or a carriage return, shown as they are where no newline is",
       "\\" + sha1sum_of(work / "back\\slash") + "  back\\\\slash\n\\" + sha1sum_of(work / "c\rr") +
           "  c\\rr\n\\" + sha1sum_of(work / "n\\e\nw") + "  n\\\\e\\nw\n",
       {},
       0,
       0,
       "back\\slash: OK\nc\rr: OK\n\\n\\\\e\\nw: OK\n",
       ""},
      {"an escape that no writer makes",
       "\\" + a + "  a\\x\n",
       {},
       2,
       1,
       "",
       "wifi-fw-config: SUMS: no properly formatted checksum lines found\n"},
      {"--sha256", a256 + "  a\n", {"--sha256"}, 0, 0, "a: OK\n", "", "sha256sum"},
      {"--sha256 of a SHA-1 list",
       good,
       {"--sha256"},
       2,
       1,
       "",
       "wifi-fw-config: SUMS: no properly formatted checksum lines found\n",
       "sha256sum"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // SUMS is rewritten for each case in the directory where both programs run, so its name reads
    // the same in the messages of both.
    write_file(work / "SUMS", c.list);
    std::vector<std::string> args = {"sha1", "-c"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    args.push_back("SUMS");
    const Outcome r = run(args, work.path());
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    // Line for line what coreutils says.
    std::vector<std::string> reference_args = {"-c"};
    // --sha256 is a flag of the tool alone. For the reference the algorithm is chosen by the
    // program in c.reference, so the flag must not be passed on.
    for (const std::string& flag : c.flags) {
      if (flag != "--sha256") reference_args.push_back(flag);
    }
    reference_args.push_back("SUMS");
    const Outcome reference = run_program(c.reference, reference_args, work.path());
    EXPECT_EQ(reference.status, c.reference_status);
    EXPECT_EQ(reference.out, r.out);
    std::string err = reference.err;
    // Puts the tool's name in place of the reference's: "sha1sum: missing: ..." becomes
    // "wifi-fw-config: missing: ...". The loop ends because the new text does not contain the
    // searched one, so each pass leaves one fewer.
    for (size_t at; (at = err.find(std::string(c.reference) + ": ")) != std::string::npos;) {
      err.replace(at, strlen(c.reference), "wifi-fw-config");
    }
    EXPECT_EQ(err, r.err);
  }

  // From standard input, and -q before the command as --quiet; a list that
  // cannot be read is a usage error.
  write_file(work / "SUMS", broken);
  // The shell opens SUMS after its cd to work, so the relative name is enough. The line for a is
  // absent from the expected output because a matches and quiet mode leaves matches out.
  Outcome r = run({"-q", "sha1", "-c", "-"}, work.path(), "<SUMS");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "b: FAILED\nmissing: FAILED open or read\n");
  r = run({"sha1", "-c", "-"}, work.path());  // /dev/null
  EXPECT_EQ(r.status, 2);
  // An input without a single usable line is an error even when it is empty. The message says
  // "standard input" where a list file would be named, as SUMS is in the cases above.
  EXPECT_EQ(r.err, "wifi-fw-config: standard input: no properly formatted checksum lines found\n");
  // A list that cannot be read does not stop the one after it, whose files are still checked. Its
  // exit status of 2 outweighs the 1 that SUMS alone would give.
  r = run({"sha1", "--check", "absent", "SUMS"}, work.path());
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "a: OK\nb: FAILED\nmissing: FAILED open or read\n");
  EXPECT_EQ(r.err, "wifi-fw-config: absent: No such file or directory\n"
                   "wifi-fw-config: missing: No such file or directory\n" +
                       warnings);
  r = run({"sha1", "-c", work.path()});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "wifi-fw-config: " + work.path() + ": Is a directory\n");
  // --status belongs to -c. Without it the command is refused, and the empty stdout shows that
  // SUMS was not hashed as an ordinary file.
  r = run({"sha1", "--status", "SUMS"}, work.path());
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  // Without -c, --sha256 prints what sha256sum prints.
  r = run({"sha1", "--sha256", "a", "b"}, work.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, run_program("sha256sum", {"a", "b"}, work.path()).out);
}

TEST_F(ToolTest, ShowPrintsThePackedSetBack) {
  const std::string board = sha1sum_of(ota_ + "board.bin");
  const std::string regdb = sha1sum_of(ota_ + "sub/regdb.bin");
  const Outcome text = run({"show", ota_ + kInfo});
  EXPECT_EQ(text.status, 0);
  // The entries come in the order given to pack, and compatible reads none because the fixture
  // sets no such value.
  EXPECT_EQ(text.out, "config version  101\ncompatible      none\nconfig files    2\n" +
                          shown_entry(ota_ + "board.bin", "board.bin") +
                          shown_entry(ota_ + "sub/regdb.bin", "sub/regdb.bin"));
  const Outcome json = run({"show", ota_ + kInfo, "--json"});
  EXPECT_EQ(json.status, 0);
  // json_difference yields an empty string for documents that agree, so comparing with "" makes a
  // failing test print what it returned. Here --json follows the file name, which the command
  // accepts as well.
  EXPECT_EQ(
      json_difference(
          json.out,
          "{\"config_version\": 101, \"compatible\": null, \"config_files\": [{\"file_name\": "
          "\"board.bin\", \"file_name_base64\": \"Ym9hcmQuYmlu\", \"sha1_checksum\": \"" +
              board + "\", \"sha256_checksum\": \"" + sha256sum_of(ota_ + "board.bin") +
              "\", \"size\": 11}, "
              "{\"file_name\": \"sub/regdb.bin\", \"file_name_base64\": \"c3ViL3JlZ2RiLmJpbg==\", "
              "\"sha1_checksum\": \"" +
              regdb + "\", \"sha256_checksum\": \"" + sha256sum_of(ota_ + "sub/regdb.bin") +
              "\", \"size\": 5}]}"),
      "");
}

// pack --compatible: the device class goes into the set as given, and show
// prints it back with every other field; a value that is no device class
// is a usage error that writes nothing.
TEST_F(ToolTest, PackCompatibleAndShowEveryField) {
  TempDir set;
  // An empty file must show the size 0 and the digests of empty content. That is different from an
  // entry without a size, which show prints as none.
  write_file(set / "empty.bin", "");
  write_file(set / "big.bin", std::string(70000, 'x'));
  const std::string longest(128, 'c');
  // The text form shows the bytes 0xc3 and 0xa9 escaped, while the JSON form carries them as the
  // character they encode, hence two expected strings. The third value has 128 bytes, the longest
  // that pack takes.
  const struct {
    std::string compatible, text, json;
  } accepted[] = {
      {"acme-router-v2", "acme-router-v2", "\"acme-router-v2\""},
      {"caf\xc3\xa9 router", "caf\\xc3\\xa9 router", "\"caf\xc3\xa9 router\""},
      {longest, longest, "\"" + longest + "\""},
  };
  for (const auto& c : accepted) {
    SCOPED_TRACE(c.compatible);
    // Each pass packs into the same directory, so it replaces the config-info file of the pass
    // before, and what show prints must be the new value.
    ASSERT_EQ(run({"pack", "--config-version", "3", "--compatible", c.compatible, "--dir",
                   set.path(), "empty.bin", "big.bin"})
                  .status,
              0);
    const std::string info = set / kInfo;
    EXPECT_EQ(run({"show", info}).out, "config version  3\ncompatible      " + c.text +
                                           "\nconfig files    2\n" +
                                           shown_entry(set / "empty.bin", "empty.bin") +
                                           shown_entry(set / "big.bin", "big.bin"));
    EXPECT_EQ(json_difference(
                  run({"show", "--json", info}).out,
                  "{\"config_version\": 3, \"compatible\": " + c.json +
                      ", \"config_files\": [{\"file_name\": \"empty.bin\", \"file_name_base64\": "
                      "\"ZW1wdHkuYmlu\", \"sha1_checksum\": \"" +
                      sha1sum_of(set / "empty.bin") + "\", \"sha256_checksum\": \"" +
                      sha256sum_of(set / "empty.bin") +
                      "\", \"size\": 0}, {\"file_name\": \"big.bin\", \"file_name_base64\": "
                      "\"YmlnLmJpbg==\", "
                      "\"sha1_checksum\": \"" +
                      sha1sum_of(set / "big.bin") + "\", \"sha256_checksum\": \"" +
                      sha256sum_of(set / "big.bin") + "\", \"size\": 70000}]}"),
              "");
  }

  // The first two cases lie just outside the allowed range, with 0 and 129 bytes. The others hold
  // one control byte each: tab, newline and 0x7f.
  const struct {
    std::string compatible, shown;
  } refused[] = {
      {"", ""},
      {std::string(129, 'c'), std::string(129, 'c')},
      // Control bytes shown escaped, as in every line of the tool.
      {"acme\trouter", "acme\\trouter"},
      {"acme\nrouter", "acme\\nrouter"},
      {"acme\x7f", "acme\\x7f"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.shown);
    // The set already has a config-info file from the loop above, so -o names a new one. That
    // new.pb is absent afterwards then shows that nothing was written.
    const Outcome r = run({"pack", "--config-version", "4", "--compatible", c.compatible, "--dir",
                           set.path(), "-o", set / "new.pb", "empty.bin"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "wifi-fw-config: pack: --compatible takes 1 to 128 bytes without control bytes, "
              "not '" +
                  c.shown + "'; see 'wifi-fw-config pack --help'\n");
    EXPECT_FALSE(fs::exists(set / "new.pb"));
  }
}

TEST_F(ToolTest, ShowEscapesWhatIsNotText) {
  // No version; one entry named "a\"\n\x7f" with an unset checksum (UTF-8,
  // so its JSON file_name is text, escaped).
  write_file(root_ / "odd.pb", std::string("\x12\x06\x0a\x04"
                                           "a\"\n\x7f",
                                           8));
  // The text form writes unprintable bytes as \x and two digits and leaves the quote alone. The
  // unset checksums print as nothing after their labels, hence the trailing spaces, while the
  // unset size prints none.
  EXPECT_EQ(run({"show", root_ / "odd.pb"}).out,
            "config version  none\ncompatible      none\nconfig files    1\n  a\"\\x0a\\x7f\n"
            "    sha1_checksum    \n    sha256_checksum  \n    size             none\n");
  EXPECT_EQ(json_difference(
                run({"show", "--json", root_ / "odd.pb"}).out,
                "{\"config_version\": null, \"compatible\": null, \"config_files\": "
                "[{\"file_name\": \"a\\\"\\u000a\\u007f\", \"file_name_base64\": \"YSIKfw==\", "
                "\"sha1_checksum\": \"\", \"sha256_checksum\": \"\", \"size\": null}]}"),
            "");
  // A compatible with a control byte, as no pack writes it: escaped too.
  write_file(root_ / "odd.pb", std::string("\x1a\x03"
                                           "a\n\xff",
                                           5));
  // The value is the three bytes a, newline and 0xff, five with the tag and the length before
  // them. The file has no entry at all, so the count is 0.
  EXPECT_EQ(run({"show", root_ / "odd.pb"}).out,
            "config version  none\ncompatible      a\\x0a\\xff\nconfig files    0\n");
  // 0xff is no UTF-8 on its own and appears as the character U+00FF. Unlike a file name, which
  // would be null, compatible has no base64 member beside it in this document.
  EXPECT_EQ(json_difference(run({"show", "--json", root_ / "odd.pb"}).out,
                            "{\"config_version\": null, \"compatible\": \"a\\u000a\\u00ff\", "
                            "\"config_files\": []}"),
            "");
}

// A config-info file listing the given names, without a version or
// checksums, in protobuf's encoding.
std::string listing(const std::vector<std::string>& names) {
  // Encodes seven bits a byte, lowest group first, with the top bit set on all bytes but the last.
  // A length of 259 gives 0x83 0x02, since 259 is 2 * 128 + 3.
  const auto length = [](size_t n) {
    std::string varint;
    for (; n >= 0x80; n >>= 7) varint += static_cast<char>((n & 0x7F) | 0x80);
    // The last group goes without the top bit, which ends the number. For n = 0 the loop does not
    // run and the result is the single byte 0, as an empty name needs it.
    return varint + static_cast<char>(n);
  };
  std::string encoded;
  for (const std::string& name : names) {
    // The entry is built from the inside out, because its own length must be known before it can
    // be wrapped. Nothing checks the names, so a test can list one that pack would refuse, such as
    // "../x".
    const std::string entry = "\x0a" + length(name.size()) + name;  // file_name
    encoded += "\x12" + length(entry.size()) + entry;               // config_files
  }
  return encoded;
}

// Every byte of a name comes back exactly through a JSON parser, from
// file_name_base64; file_name is exact wherever the name is valid UTF-8.
TEST_F(ToolTest, ShowJsonGivesEveryNameExactly) {
  std::vector<std::string> names;
  std::string every_byte;
  // Covers the single bytes from 0 to 255, NUL included, so the strings are built with a length
  // and not from a C string. every_byte gathers the same 256 bytes in one name, whose length takes
  // a two-byte varint.
  for (int b = 0; b < 256; ++b) {
    names.push_back(std::string(1, static_cast<char>(b)));
    every_byte += static_cast<char>(b);
  }
  names.push_back(every_byte);
  names.push_back("\xc2\x80");  // U+0080, which a stray 0x80 would look like as text
  names.push_back("\xe2\x82\xac/\xf0\x9f\x93\xa1");  // U+20AC and U+1F4E1
  // Not UTF-8: an overlong NUL, a surrogate, past U+10FFFF, cut short.
  const std::vector<std::string> not_utf8 = {"\xc0\x80", "\xed\xa0\x80", "\xf4\x90\x80\x80",
                                             "a\xe2\x82"};
  names.insert(names.end(), not_utf8.begin(), not_utf8.end());
  // The names need no files behind them: show prints the list without opening what it names. That
  // allows names such as a lone NUL or a lone slash, which no file can have.
  write_file(root_ / "names.pb", listing(names));
  const Outcome json = run({"show", "--json", root_ / "names.pb"});
  ASSERT_EQ(json.status, 0);
  // The document goes to the script through a file, since run_program gives its child /dev/null as
  // standard input. The script finds the path in sys.argv[1].
  write_file(root_ / "names.json", json.out);

  // One line per name: its bytes from file_name_base64 in hex, and
  // whether file_name, as text, is those bytes too, or null: a name that
  // is no UTF-8 has no text that is not some other name's.
  const Outcome parsed =
      run_program("python3", {"-c",
                              "import base64, json, sys\n"
                              "doc = json.load(open(sys.argv[1], encoding='utf-8'))\n"
                              "for f in doc['config_files']:\n"
                              "    exact = base64.b64decode(f['file_name_base64'], validate=True)\n"
                              "    if f['file_name'] is None:\n"
                              "        print(exact.hex(), 'null')\n"
                              "        continue\n"
                              "    text = f['file_name'].encode('utf-8', 'surrogatepass')\n"
                              "    print(exact.hex(), 'text' if text == exact else 'bytes')\n",
                              root_ / "names.json"});
  // validate=True in the script turns a stray character in the base64 into an exception, and a
  // document that is no JSON raises one too. The status is then not 0, and Python's message from
  // stderr becomes part of the failure.
  ASSERT_EQ(parsed.status, 0) << parsed.err;
  std::string expected;
  for (const std::string& name : names) {
    std::string hex;
    for (const char c : name) {
      static constexpr char kHex[] = "0123456789abcdef";
      // char may be signed, so the cast keeps bytes from 0x80 up from giving a negative index. The
      // high half comes first: 0xe9 becomes e and then 9, as hex() in the script writes it.
      hex += kHex[static_cast<unsigned char>(c) >> 4];
      hex += kHex[static_cast<unsigned char>(c) & 0xF];
    }
    // A single byte is UTF-8 when it is below 0x80. Of the longer names, every_byte and those in
    // not_utf8 are not UTF-8 and the rest are. A further name that is no UTF-8 has to go into
    // not_utf8, or this expects text for it.
    const bool utf8 = name.size() == 1
                          ? static_cast<unsigned char>(name[0]) < 0x80
                          : name != every_byte &&
                                std::find(not_utf8.begin(), not_utf8.end(), name) == not_utf8.end();
    expected += hex + (utf8 ? " text\n" : " null\n");
  }
  // Comparing the whole output also checks the number and the order of the names. The script
  // prints a third word, bytes, for a file_name whose text is not the exact name; it is expected
  // nowhere.
  EXPECT_EQ(parsed.out, expected);
}

// In the documents of verify --json too, a name that is no UTF-8 has a
// null file_name beside its exact bytes.
TEST_F(ToolTest, JsonFileNameOfANameThatIsNoUtf8IsNull) {
  TempDir set;
  // The byte 0xe9 starts a longer UTF-8 sequence, and the dot after it breaks that off. In the
  // next name 0xc3 0xa9 is a complete character, so the two files give one null and one text.
  write_file(set / "latin-\xe9.bin", "x");
  write_file(set / "caf\xc3\xa9.bin", "y");
  ASSERT_EQ(run({"pack", "--config-version", "1", "--dir", set.path(), "latin-\xe9.bin",
                 "caf\xc3\xa9.bin"})
                .status,
            0);
  const Outcome r = run({"verify", "--json", "--dir", set.path()});
  // A name without a text form does not touch the verdict: the file is found by its bytes and its
  // content matches.
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(
      json_difference(r.out, "{\"format_version\": 3, \"dir\": \"" + set.path() +
                                 "\", \"config_version\": 1, \"config_info_sha256\": \"" +
                                 sha256sum_of(set / kInfo) +
                                 "\", \"files\": [{\"file_name\": null, \"file_name_base64\": "
                                 "\"bGF0aW4t6S5iaW4=\", \"verdict\": \"intact\"}, {\"file_name\": "
                                 "\"caf\xc3\xa9.bin\", \"file_name_base64\": \"Y2Fmw6kuYmlu\", "
                                 "\"verdict\": \"intact\"}], \"integrity\": {\"verdict\": "
                                 "\"intact\"}, \"verdict\": \"intact\"}"),
      "");
}

// Other byte strings that are no UTF-8 (a directory's name, and a reason
// that names it) are text in the JSON too: each stray byte as the
// character U+00HH, as "\u00HH" gives it.
TEST_F(ToolTest, JsonTextOfBytesThatAreNoUtf8) {
  TempDir base;
  // 0xff and 0xfe occur nowhere in valid UTF-8, so both paths need the fallback. They end in a
  // slash because file names are appended to them.
  const std::string dir = base / "set-\xff/", keys = base / "keys-\xfe/";
  // The same paths as the JSON must show them. 0xff read as U+00FF is 0xc3 0xbf in UTF-8, and 0xfe
  // read as U+00FE is 0xc3 0xbe.
  const std::string dir_text = base / "set-\xc3\xbf/", keys_text = base / "keys-\xc3\xbe/";
  write_file(dir + "a.bin", "a");
  // The directory exists, so --keys accepts it, but it stays empty. The set has no signature file
  // either, and that is what the second document reports.
  fs::create_directory(keys);
  ASSERT_EQ(run({"pack", "--config-version", "1", "--dir", dir, "a.bin"}).status, 0);
  // The part that both documents share. It stops right after "verdict": so that each expectation
  // adds its own value for the file and closes the brackets.
  const std::string set = "\"dir\": \"" + dir_text +
                          "\", \"config_version\": 1, \"config_info_sha256\": \"" +
                          sha256sum_of(dir + kInfo) +
                          "\", \"files\": [{\"file_name\": \"a.bin\", "
                          "\"file_name_base64\": \"YS5iaW4=\", \"verdict\": ";

  Outcome r = run({"verify", "--json", "--dir", dir});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(json_difference(r.out, "{\"format_version\": 3, " + set +
                                       "\"intact\"}], \"integrity\": "
                                       "{\"verdict\": \"intact\"}, \"verdict\": \"intact\"}"),
            "");
  // With --keys the missing signature decides the answer. The file is reported as not_checked and
  // integrity as not_intact, although the same set has just passed without keys.
  r = run({"-q", "verify", "--json", "--keys", keys, "--dir", dir});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(
      json_difference(r.out, "{\"format_version\": 3, " + set +
                                 "\"not_checked\"}], \"integrity\": "
                                 "{\"verdict\": \"not_intact\"}, \"keys_dir\": \"" +
                                 keys_text +
                                 "\", \"policy\": {\"threshold\": 1, \"compatible\": null, "
                                 "\"not_met\": null}, \"signature\": {\"verdict\": \"unsigned\", "
                                 "\"reason\": \"signature file " +
                                 dir_text + kInfo +
                                 ".sig read error: No such file or directory\"}, \"verdict\": "
                                 "\"not_authentic\", \"reason\": \"unsigned\"}"),
      "");
}

// status --json's member for a device that never committed.
std::string absent_floor_record(const std::string& root) {
  // The path is appended without a slash between, so root must end in one, as root_.path() does.
  // The null members and the false binds go with the state absent.
  return "\"floor_record\": {\"path\": \"" + root +
         "data/vendor/firmware/.wifi.floor\", \"state\": \"absent\", \"config_version\": null, "
         "\"config_info_sha256\": null, \"keys_digest\": null, \"binds\": false}";
}

// status --json and verify --json: one document, the verdict of each file
// as the library's check found it, the exit code of the text form.
TEST_F(ToolTest, JsonVerdictsOfStatusAndVerify) {
  const std::string board = ota_ + "board.bin", regdb = ota_ + "sub/regdb.bin";
  // Builds one element of "files". The base64 form is passed in as a literal and not computed, so
  // the expectation does not depend on an encoder in the test.
  const auto file = [](const std::string& name, const std::string& base64,
                       const std::string& verdict) {
    return "{\"file_name\": \"" + name + "\", \"file_name_base64\": \"" + base64 +
           "\", \"verdict\": \"" + verdict + "\"}";
  };
  const std::string board_b64 = "Ym9hcmQuYmlu", regdb_b64 = "c3ViL3JlZ2RiLmJpbg==";
  // make turns a whole tree into the state under test. version and files are JSON text, so they
  // can be null and []. The check stops at the first bad file: entries before it are intact,
  // entries after it not_checked, and refusal names it by its index, counted from 0.
  const struct {
    const char* state;
    std::function<void()> make;
    std::string version, files;
    int status;
    std::string refusal;  // the members that a no adds after the verdict
  } cases[] = {
      {"intact", [] {}, "101",
       "[" + file("board.bin", board_b64, "intact") + ", " +
           file("sub/regdb.bin", regdb_b64, "intact") + "]",
       0, ""},
      {"first changed", [&] { write_file(board, "changed"); }, "101",
       "[" + file("board.bin", board_b64, "mismatch") + ", " +
           file("sub/regdb.bin", regdb_b64, "not_checked") + "]",
       1,
       ", \"reason\": \"file_mismatch\", \"file\": {\"index\": 0, \"file_name\": \"board.bin\", "
       "\"file_name_base64\": \"" +
           board_b64 + "\"}"},
      {"second missing", [&] { fs::remove(regdb); }, "101",
       "[" + file("board.bin", board_b64, "intact") + ", " +
           file("sub/regdb.bin", regdb_b64, "unreadable") + "]",
       1,
       ", \"reason\": \"file_unreadable\", \"file\": {\"index\": 1, \"file_name\": "
       "\"sub/regdb.bin\", "
       "\"file_name_base64\": \"" +
           regdb_b64 + "\"}"},
      // Versioned: the device's floor (the default copy's 100) holds without keys too.
      {"a name leaving the directory",
       [&] {
         // 0x08 is the tag of the version and 0x65 is 101; the entries from listing follow. "../x"
         // is refused for its name, whether or not such a file exists, and board.bin behind it is
         // no longer checked.
         write_file(ota_ + kInfo, "\x08\x65" + listing({"../x", "board.bin"}));
       },
       "101",
       "[" + file("../x", "Li4veA==", "refused") + ", " +
           file("board.bin", board_b64, "not_checked") + "]",
       1,
       ", \"reason\": \"file_refused\", \"file\": {\"index\": 0, \"file_name\": \"../x\", "
       "\"file_name_base64\": \"Li4veA==\"}"},
      {"a directory listed", [&] { write_file(ota_ + kInfo, "\x08\x65" + listing({"sub"})); },
       "101", "[" + file("sub", "c3Vi", "unreadable") + "]", 1,
       ", \"reason\": \"file_unreadable\", \"file\": {\"index\": 0, \"file_name\": \"sub\", "
       "\"file_name_base64\": \"c3Vi\"}"},
      {"nothing listed", [&] { write_file(ota_ + kInfo, "\x08\x05"); }, "5", "[]", 1,
       ", \"reason\": \"config_info_invalid\""},
      {"no config-info file", [&] { fs::remove(ota_ + kInfo); }, "null", "[]", 1,
       ", \"reason\": \"config_info_unreadable\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    // Undoes what the case before changed or removed, so each state starts from a whole tree and
    // the cases do not depend on their order.
    make_tree();
    c.make();
    // Computed after make, since several cases replace the config-info file and the document must
    // give the digest of the new one. When the file is gone the member is null.
    const std::string info_sha256 =
        fs::exists(ota_ + kInfo) ? "\"" + sha256sum_of(ota_ + kInfo) + "\"" : "null";
    const std::string ota = "\"dir\": \"" + ota_ + "\", \"config_version\": " + c.version +
                            ", \"config_info_sha256\": " + info_sha256 + ", \"files\": " + c.files;
    const std::string verdict = c.status == 0 ? "\"intact\"" : "\"not_intact\"";
    // Without --keys the overall verdict repeats the one on integrity, so one value serves for
    // both. refusal is empty for the intact tree and otherwise brings its own leading comma.
    const std::string answer =
        "\"integrity\": {\"verdict\": " + verdict + "}, \"verdict\": " + verdict + c.refusal;

    const Outcome verify = run({"-q", "verify", "--json", "--dir", ota_});
    EXPECT_EQ(verify.status, c.status);
    // The text form runs on the same tree, so this fails if the two forms come to differ in their
    // exit codes.
    EXPECT_EQ(verify.status, run({"-q", "verify", "--dir", ota_}).status);
    EXPECT_EQ(json_difference(verify.out, "{\"format_version\": 3, " + ota + ", " + answer + "}"),
              "");

    const Outcome status = run({"-q", "status", "--root", root_.path(), "--json"});
    EXPECT_EQ(status.status, c.status);
    EXPECT_EQ(status.status, run({"-q", "status", "--root", root_.path()}).status);
    // status puts the same members into an object called ota and adds the default copy, the floor
    // record and the trial state, while the answer stays at the top level. No case changes the
    // default copy, so its version is 100 throughout.
    EXPECT_EQ(
        json_difference(status.out,
                        "{\"format_version\": 3, \"default\": {\"dir\": \"" + vendor_ +
                            "\", \"config_version\": 100, \"config_info_sha256\": \"" +
                            sha256sum_of(vendor_ + kInfo) + "\"}, " +
                            absent_floor_record(root_.path()) + ", \"ota\": {" + ota + "}, " +
                            "\"trial\": {\"pending\": false, \"previous\": null}, " + answer + "}"),
        "");
    // The library's lines are the text form's.
    EXPECT_EQ(run({"verify", "--json", "--dir", ota_}).err, run({"verify", "--dir", ota_}).err);
    // Run without -q, which would leave both sides empty and the comparison without meaning.
    // --json must not change what goes to stderr.
    EXPECT_EQ(run({"status", "--json", "--root", root_.path()}).err,
              run({"status", "--root", root_.path()}).err);
  }
}

TEST_F(ToolTest, ShowOfAnUnparsableFile) {
  // The byte announces a number that does not follow, so parsing fails. An empty file is a
  // different case: it is reported as empty and not as unparsable.
  write_file(root_ / "bad.pb", "\x08");
  const Outcome r = run({"show", root_ / "bad.pb"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "wifi-fw-config: " + root_.path() + "bad.pb: not a config-info file\n");
}

TEST_F(ToolTest, PackWritesWhatVerifyAccepts) {
  TempDir set;
  write_file(set / "a.bin", "a");
  write_file(set / "d/b.bin", "b");
  // The names come as d/b.bin and then a.bin, and -o follows them. The list keeps that order and
  // is not sorted, as the show check below confirms. 4294967294 is the largest version that pack
  // takes.
  const Outcome r = run({"pack", "--config-version", "4294967294", "--dir", set.path(), "d/b.bin",
                         "a.bin", "-o", set / "out.pb"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "wrote " + set.path() + "out.pb: config version 4294967294, 2 files\n");
  EXPECT_EQ(run({"version", set / "out.pb"}).out, "4294967294\n");
  EXPECT_EQ(run({"show", set / "out.pb"}).out,
            "config version  4294967294\ncompatible      none\nconfig files    2\n" +
                shown_entry(set / "d/b.bin", "d/b.bin") + shown_entry(set / "a.bin", "a.bin"));
  // The default output is the config-info file of the directory.
  EXPECT_EQ(run({"pack", "--config-version", "0", "a.bin"}, set.path()).status, 0);
  EXPECT_EQ(run({"verify", "--dir", set.path()}).status, 0);
  // Version 0 prints as 0 and not as none: zero is a version like any other, and the lack of one
  // is a separate state.
  EXPECT_EQ(run({"version", "--dir", set.path()}).out, "0\n");
}

TEST_F(ToolTest, PackRefusesBeforeWritingAnything) {
  ASSERT_EQ(mkfifo((ota_ + "fifo").c_str(), 0600), 0);  // would block a reader without a writer
  // One link leads to a device, the next to the config-info file. The second has a relative
  // target, so it resolves within ota_ wherever the temporary directory lies.
  fs::create_symlink("/dev/null", ota_ + "null");
  fs::create_symlink(kInfo, ota_ + "info-link");
  // The bytes that the fixture's pack wrote. Comparing with them after each refusal shows that the
  // existing set was neither replaced nor cut short.
  const std::string before = read_file(ota_ + kInfo);
  // A good name in front of the bad one shows that pack looks at the whole list before it writes.
  // Exit 2 goes with a name refused as an argument, exit 1 with a well-formed name whose file
  // cannot be packed.
  const struct {
    std::vector<std::string> names;
    int status;
    std::string err;
  } cases[] = {
      {{"board.bin", "/etc/passwd"},
       2,
       "pack: NAME /etc/passwd is absolute; give it relative to --dir"},
      {{"board.bin", "sub/../../x"},
       2,
       "pack: NAME sub/../../x has a '..' component, which would leave --dir"},
      {{"board.bin", ".."}, 2, "pack: NAME .. has a '..' component, which would leave --dir"},
      {{"board.bin", ""}, 2, "pack: a NAME is empty"},
      {{"board.bin", "absent.bin"},
       1,
       ota_ + "absent.bin: No such file or directory; nothing written\n"},
      {{"board.bin", "sub"}, 1, ota_ + "sub: Is a directory; nothing written\n"},
      // One file, one spelling: the first NAME that is not plain or comes
      // again is named.
      {{"board.bin", "sub/"},
       2,
       "pack: NAME sub/ is not in plain form (an empty or '.' component); give it as sub"},
      {{"board.bin", "board.bin"}, 2, "pack: NAME board.bin is given twice"},
      {{"sub/regdb.bin", "board.bin", "sub/regdb.bin", "board.bin"},
       2,
       "pack: NAME sub/regdb.bin is given twice"},
      {{"board.bin", "./board.bin"},
       2,
       "pack: NAME ./board.bin is not in plain form (an empty or '.' component); give it as "
       "board.bin"},
      {{"sub//regdb.bin", "sub/./regdb.bin"},
       2,
       "pack: NAME sub//regdb.bin is not in plain form (an empty or '.' component); give it as "
       "sub/regdb.bin"},
      {{"board.bin", "sub/./regdb.bin"},
       2,
       "pack: NAME sub/./regdb.bin is not in plain form (an empty or '.' component); give it as "
       "sub/regdb.bin"},
      {{"board.bin", "."}, 2, "pack: NAME . is not in plain form (an empty or '.' component); see"},
      {{"board.bin", "sub/../board.bin"},
       2,
       "pack: NAME sub/../board.bin has a '..' component, which would leave --dir"},
      {{"board.bin", "board.bin/x"}, 1, ota_ + "board.bin/x: Not a directory; nothing written\n"},
      {{"board.bin", "fifo"}, 1, ota_ + "fifo: not a regular file; nothing written\n"},
      {{"board.bin", "null"}, 1, ota_ + "null: not a regular file; nothing written\n"},
      // The output itself, also through a link: the set would never verify.
      {{"board.bin", kInfo},
       2,
       std::string("pack: NAME ") + kInfo +
           " is OUT itself, and a config-info file cannot list itself"},
      {{"board.bin", "info-link"},
       2,
       "pack: NAME info-link is OUT itself, and a config-info file cannot list itself"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    // No -o is given, so OUT is the config-info file in ota_. The last two cases depend on that:
    // they name this file, once directly and once through the link.
    std::vector<std::string> args = {"-q", "pack", "--config-version", "7", "--dir", ota_};
    args.insert(args.end(), c.names.begin(), c.names.end());
    const Outcome r = run(args);
    EXPECT_EQ(r.status, c.status);
    // rfind with position 0 can match at the start alone, so this tests for a prefix. The expected
    // texts may leave off the hint to --help that usage errors add at the end.
    EXPECT_EQ(r.err.rfind("wifi-fw-config: " + c.err, 0), 0u) << r.err;
    EXPECT_EQ(read_file(ota_ + kInfo), before);
  }
  // The complete listing shows that no temporary file was left behind by any of the refusals. It
  // is sorted because directory_iterator gives no fixed order.
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(ota_)) left.push_back(entry.path().filename());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left,
            (std::vector<std::string>{"board.bin", "fifo", "info-link", "null", kInfo, "sub"}));
}

TEST_F(ToolTest, PackChecksItsArguments) {
  // 4294967295 is the largest 32-bit number and stands for no version, and 4294967296 no longer
  // fits into 32 bits. The others are no plain decimal: a sign, an exponent, nothing at all and
  // trailing letters.
  for (const char* version : {"4294967295", "4294967296", "-1", "1e3", "", "12x"}) {
    SCOPED_TRACE(version);
    const Outcome r = run({"pack", "--config-version", version, "--dir", ota_, "board.bin"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, std::string("wifi-fw-config: pack: --config-version takes a decimal from 0 to "
                                 "4294967294, not '") +
                         version + "'; see 'wifi-fw-config pack --help'\n");
  }
  // The input is fine here and the output fails, so the exit is 2, where an input that cannot be
  // read gives 1.
  const Outcome unwritable = run({"pack", "--config-version", "1", "--dir", ota_, "-o",
                                  root_ / "no/such/dir/x.pb", "board.bin"});
  EXPECT_EQ(unwritable.status, 2);
  EXPECT_EQ(unwritable.err, "wifi-fw-config: cannot create a temporary file beside " +
                                root_.path() + "no/such/dir/x.pb: No such file or directory\n");
  // pack does not create missing directories on the way to OUT, not even the first of them.
  EXPECT_FALSE(fs::exists(root_ / "no"));
}

// OUT is written only where it is a regular file or nothing yet; anything
// else is refused before writing and stays as it was.
TEST_F(ToolTest, PackWritesOutOnlyAsARegularFile) {
  TempDir out;
  // The directory stays empty as a witness: a temporary file left in it, or OUT moved into it,
  // would show at the end of the loop.
  fs::create_directory(out / "empty");
  fs::create_directory_symlink(out / "empty", out / "link-to-dir");
  fs::create_symlink("/dev/null", out / "stdout");  // as /dev/stdout is a link to a device
  ASSERT_EQ(mkfifo((out / "fifo").c_str(), 0600), 0);
  // A link to a directory and a link to a device are both refused as links, not for what they
  // point to. The trailing slash in "empty/" changes nothing in the reason, but the message
  // repeats it.
  const struct {
    std::string out, reason;
  } cases[] = {
      {"empty/", "Is a directory"},          {"empty", "Is a directory"},
      {"link-to-dir", "Is a symbolic link"}, {"stdout", "Is a symbolic link"},
      {"fifo", "Not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.out);
    const Outcome r =
        run({"pack", "--config-version", "1", "--dir", ota_, "-o", out / c.out, "board.bin"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "wifi-fw-config: cannot replace " + out / c.out + ": " + c.reason + "\n");
  }
  EXPECT_TRUE(fs::is_empty(out / "empty"));
  // is_symlink looks at the link itself and not at its target, so this fails if pack put a regular
  // file in its place.
  EXPECT_TRUE(fs::is_symlink(out / "stdout"));
  EXPECT_TRUE(fs::is_symlink(out / "link-to-dir"));
  EXPECT_TRUE(fs::is_fifo(out / "fifo"));

  // A name of the longest length works, and a replaced OUT keeps its mode.
  const std::string longest = out / std::string(255, 'o');
  // 255 bytes is the usual limit for one name on Linux, so a temporary file named after OUT with a
  // suffix could not be created beside it.
  EXPECT_EQ(
      run({"pack", "--config-version", "1", "--dir", ota_, "-o", longest, "board.bin"}).status, 0);
  // Creation under a common umask does not give 0604, so finding it after the second pack proves
  // that the mode was carried over from the replaced file.
  ASSERT_EQ(chmod(longest.c_str(), 0604), 0);
  EXPECT_EQ(
      run({"pack", "--config-version", "2", "--dir", ota_, "-o", longest, "board.bin"}).status, 0);
  EXPECT_EQ(run({"version", longest}).out, "2\n");
  EXPECT_EQ(fs::status(longest).permissions(), fs::perms(0604));
}

// -o - is standard output, as "-" is standard input for sha1; "./-" is a
// file called "-". A signature file needs a path: --sign with -o - is a
// usage error.
TEST_F(ToolTest, PackToStandardOutput) {
  TempDir cwd;
  const std::vector<std::string> pack = {"pack", "--config-version", "3", "--dir", ota_};
  // Appends to a copy, so the shared start of the command stays as it is for the next call.
  auto with = [&pack](std::vector<std::string> more) {
    std::vector<std::string> args = pack;
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };
  // The same set goes to a file first and serves as the reference for the bytes that later appear
  // on standard output.
  ASSERT_EQ(run(with({"-o", cwd / "file.pb", "board.bin", "sub/regdb.bin"})).status, 0);
  const Outcome r = run(with({"-o", "-", "board.bin", "sub/regdb.bin"}), cwd.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  // Equality with the file also rules out a "wrote" line in the output, which would corrupt the
  // set for a program that reads it from a pipe.
  EXPECT_EQ(r.out, read_file(cwd / "file.pb"));
  EXPECT_FALSE(fs::exists(cwd / "-"));
  // /dev/full opens normally and fails each write with ENOSPC, so the error arises at the write or
  // the flush. The exit must not be 0 when the bytes did not arrive.
  const Outcome full = run(with({"-o", "-", "board.bin"}), cwd.path(), ">/dev/full");
  EXPECT_EQ(full.status, 2);
  EXPECT_EQ(full.err, "wifi-fw-config: write error: No space left on device\n");

  // This test creates no k.pem, so the expected line also shows that the options are checked
  // before the key is read.
  const Outcome sign = run(with({"-o", "-", "--sign", "k.pem", "board.bin"}), cwd.path());
  EXPECT_EQ(sign.status, 2);
  EXPECT_EQ(sign.out, "");
  EXPECT_EQ(sign.err,
            "wifi-fw-config: pack: --sign goes with -o FILE, not -o -: the signature file goes "
            "beside it; see 'wifi-fw-config pack --help'\n");

  const Outcome file = run(with({"-o", "./-", "board.bin", "sub/regdb.bin"}), cwd.path());
  EXPECT_EQ(file.status, 0);
  EXPECT_EQ(file.out, "wrote ./-: config version 3, 2 files\n");
  // With "./-" the name counts as a path, so the file holds the same bytes as file.pb, and stdout
  // carries the "wrote" line again.
  EXPECT_EQ(read_file(cwd / "-"), read_file(cwd / "file.pb"));
}

TEST_F(ToolTest, MisusedCommandsExitWithTwoAndSayWhatToDo) {
  // One mistake to a case, with the complete line expected. Mistakes made before a command is
  // known point to 'wifi-fw-config --help', those made after it to the help of that command.
  const struct {
    std::vector<std::string> args;
    const char* err;
  } cases[] = {
      {{}, "wifi-fw-config: no command given; see 'wifi-fw-config --help'\n"},
      {{"frob"}, "wifi-fw-config: unknown command 'frob'; see 'wifi-fw-config --help'\n"},
      {{"--frob"}, "wifi-fw-config: unknown option --frob; see 'wifi-fw-config --help'\n"},
      {{"version", "--ota", "--default"},
       "wifi-fw-config: version: --default excludes --ota; see 'wifi-fw-config version --help'\n"},
      {{"version", "--root", "/", "x.pb"},
       "wifi-fw-config: version: FILE excludes --root; see 'wifi-fw-config version --help'\n"},
      {{"version", "--dir"},
       "wifi-fw-config: version: --dir needs a value; see 'wifi-fw-config version --help'\n"},
      {{"verify", "only-a-file"},
       "wifi-fw-config: verify: FILE requires CHECKSUM; see 'wifi-fw-config verify --help'\n"},
      {{"status", "extra"},
       "wifi-fw-config: status: unexpected argument extra; see 'wifi-fw-config status --help'\n"},
      {{"sha1"},
       "wifi-fw-config: sha1: give at least one FILE; see 'wifi-fw-config sha1 --help'\n"},
      {{"show", "a", "b"},
       "wifi-fw-config: show: give one FILE; see 'wifi-fw-config show --help'\n"},
      {{"pack", "a.bin"},
       "wifi-fw-config: pack: --config-version is required; see 'wifi-fw-config pack --help'\n"},
      {{"verify", "--frob"},
       "wifi-fw-config: verify: unknown option --frob; see 'wifi-fw-config verify --help'\n"},
      {{"show", "--json=yes", "x.pb"},
       "wifi-fw-config: show: --json takes no value; see 'wifi-fw-config show --help'\n"},
      {{"version", "--dir="},
       "wifi-fw-config: version: --dir needs a value; see 'wifi-fw-config version --help'\n"},
      {{"help", "frob"},
       "wifi-fw-config: help: unknown command 'frob'; see 'wifi-fw-config help --help'\n"},
      {{"help", "sha1", "pack"},
       "wifi-fw-config: help: unexpected argument pack; see 'wifi-fw-config help --help'\n"},
      {{"verify", "--json", "a", "b"},
       "wifi-fw-config: verify: FILE excludes --json; see 'wifi-fw-config verify --help'\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    const Outcome r = run(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
}

// The options that exclude or need each other, by command: each rule
// refused with its own line, before anything is read.
TEST_F(ToolTest, OptionsThatGoTogetherOrNot) {
  // Names such as d, k and r are not created, so a command that opened them before it checked its
  // options would give a different line. err holds the middle part; the loop adds the command's
  // name in front and the hint to --help behind.
  const struct {
    std::vector<std::string> args;
    const char* err;
  } cases[] = {
      {{"verify", "--ota", "--dir", "d"}, "--ota excludes --dir"},
      {{"verify", "--root", "r", "--dir", "d"}, "--dir excludes --root"},
      {{"verify", "--keys", "k", "--dir", "d", "--ota"}, "--ota excludes --dir"},
      {{"verify", "--keys", "k", "--dir", "d", "--root", "r"}, "--dir excludes --root"},
      {{"verify", "--min-version", "3", "--dir", "d"}, "--min-version requires --keys"},
      // A set takes no operand: the first one is named.
      {{"verify", "--keys", "k", "a", "b"}, "unexpected argument a"},
      {{"verify", "--ota", "a", "b"}, "unexpected argument a"},
      {{"verify", "--dir", "d", "a", "b"}, "unexpected argument a"},
      {{"verify", "--root", "r", "a", "b"}, "unexpected argument a"},
      {{"verify", "--dir", "src12", "extra"}, "unexpected argument extra"},
      {{"verify", "extra", "--root", "r", "--json"}, "unexpected argument extra"},
      {{"verify", "--keys", "k", "--dir", "d", "extra"}, "unexpected argument extra"},
      {{"version", "--dir", "d", "--ota"}, "--ota excludes --dir"},
      {{"version", "--default", "--dir", "d"}, "--default excludes --dir"},
      {{"version", "--root", "/", "--dir", "d"}, "--dir excludes --root"},
      {{"version", "--default", "x.pb"}, "FILE excludes --default"},
      {{"version", "--ota", "x.pb"}, "FILE excludes --ota"},
      {{"version", "--dir", "d", "x.pb"}, "FILE excludes --dir"},
      {{"sign", "d"}, "give one of --key KEY.pem, --message or --attach SIG"},
      {{"sign", "--message", "--key", "k.pem", "d"}, "--key excludes --message"},
      {{"sign", "--key", "k.pem", "--attach", "s", "--pubkey", "p", "d"},
       "--key excludes --attach"},
      {{"sign", "--message", "--attach", "s", "--pubkey", "p", "d"}, "--message excludes --attach"},
      {{"sign", "--attach", "s", "d"}, "--attach requires --pubkey"},
      {{"sign", "--key", "k.pem", "--pubkey", "p", "d"}, "--pubkey requires --attach"},
      {{"sign", "--message", "--keys", "k", "d"}, "--keys excludes --message"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    const Outcome r = run(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "wifi-fw-config: " + c.args[0] + ": " + c.err + "; see 'wifi-fw-config " +
                         c.args[0] + " --help'\n");
  }
}

// After "--", a name that starts with "-" is a file, for every subcommand
// that takes files.
TEST_F(ToolTest, DoubleDashEndsTheFlags) {
  // Without the "--" this name would be taken for the option -v with more letters behind it.
  write_file(ota_ + "-v.bin", "dash");
  const std::string sum = sha1sum_of(ota_ + "-v.bin");
  // As the value of -o, -info.pb needs no "--" although it starts with a dash, because an option
  // that takes a value uses the next word. As an operand the same name does need it.
  const struct {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      // in order: pack writes what the others read
      {{"pack", "--config-version", "7", "-o", "-info.pb", "--", "-v.bin"},
       "wrote -info.pb: config version 7, 1 file\n"},
      {{"sha1", "--", "-v.bin"}, sum + "  -v.bin\n"},
      {{"sha1", "board.bin", "--", "-v.bin"},  // after an operand too
       sha1sum_of(ota_ + "board.bin") + "  board.bin\n" + sum + "  -v.bin\n"},
      {{"version", "--", "-info.pb"}, "7\n"},
      {{"show", "--", "-info.pb"},
       "config version  7\ncompatible      none\nconfig files    1\n" +
           shown_entry(ota_ + "-v.bin", "-v.bin")},
      {{"verify", "--", "-v.bin", sum}, "-v.bin: intact\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    // Run in ota_ so that the names can stay relative and keep their leading dash; a full path
    // would start with a slash and prove nothing.
    const Outcome r = run(c.args, ota_);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
  }
}

// Every flag that takes a value takes it as "--flag=value" too.
TEST_F(ToolTest, FlagsTakeTheirValueAfterAnEqualsSign) {
  // The order counts: pack writes a.pb with version 9 and the last case reads it back. The pack
  // case also has --output, the long form of -o.
  const struct {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"version", "--dir=" + ota_}, "101\n"},
      {{"version", "--root=" + root_.path(), "--ota"}, "101\n"},
      {{"verify", "--dir=" + ota_}, ota_ + ": intact\n"},
      {{"verify", "--root=" + root_.path()}, ota_ + ": intact\n"},
      {{"status", "--root=" + root_.path()},
       "default config version  100  (" + vendor_ + ")\n" + "OTA config version      101  (" +
           ota_ + ")\n" + "OTA config files        intact\n"},
      {{"pack", "--config-version=9", "--dir=" + ota_, "--output=" + root_ / "a.pb", "board.bin"},
       "wrote " + root_ / "a.pb" + ": config version 9, 1 file\n"},
      {{"version", root_ / "a.pb"}, "9\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[1]);
    const Outcome r = run(c.args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
  }
}

// -v and -q work before and after the command's name; the last one wins.
TEST_F(ToolTest, VerbosityBeforeOrAfterTheCommand) {
  // The one line that -v can add in the cases that verify. They compare with forty zeros, and a
  // mismatch has no line of its own on stderr, so stderr is either this or empty.
  const std::string debug = "D WiFiFirmwareConfigLib: The checksum of file: " + ota_ +
                            "board.bin is " + sha1sum_of(ota_ + "board.bin") + "\n";
  const std::string kNoSuchFile = "No such file or directory\n";
  fs::create_directory(root_ / "empty");  // a directory without a config-info file
  // The directory is given as "empty" and appears as "empty/", since the tool adds the slash. The
  // path stays relative because the loop runs in root_.
  const std::string loader = "E WiFiFirmwareConfigLib: wifi firmware config info file in empty/" +
                             std::string(kInfo) + " read error: No such file or directory.\n";
  // The cases with sha1 mark the limit of -q: it drops the library's lines but not the tool's own.
  // For -v and -q together, the later one on the command line decides, even across the command's
  // name.
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"-v", "verify", ota_ + "board.bin", std::string(40, '0')}, debug},
      {{"verify", ota_ + "board.bin", std::string(40, '0'), "--verbose"}, debug},
      {{"verify", ota_ + "board.bin", std::string(40, '0')}, ""},
      {{"-q", "verify", ota_ + "board.bin", std::string(40, '0'), "-v"}, debug},
      {{"-v", "verify", ota_ + "board.bin", std::string(40, '0'), "-q"}, ""},
      {{"verify", "-q", "-v", ota_ + "board.bin", std::string(40, '0')}, debug},
      {{"verify", "-v", "-q", ota_ + "board.bin", std::string(40, '0')}, ""},
      {{"sha1", "absent", "-q"}, "wifi-fw-config: absent: " + kNoSuchFile},
      {{"--quiet", "sha1", "absent"}, "wifi-fw-config: absent: " + kNoSuchFile},
      {{"sha1", "absent"}, "wifi-fw-config: absent: " + kNoSuchFile},  // the tool's own line
      {{"version", "--dir", "empty"}, loader},
      {{"version", "--dir", "empty", "-q"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args.back());
    EXPECT_EQ(run(c.args, root_.path()).err, c.err);
  }
}

// "help [COMMAND]" prints what "[COMMAND] --help" prints.
TEST_F(ToolTest, HelpCommandIsTheHelpFlag) {
  const Outcome tool = run({"help"});
  EXPECT_EQ(tool.status, 0);
  // The start of the text alone is fixed, so the help can grow without a change here, while the
  // next two lines hold the three ways of asking to the same full text.
  EXPECT_EQ(tool.out.rfind("usage: wifi-fw-config [-v | -q] COMMAND", 0), 0u);
  EXPECT_EQ(tool.out, run({"--help"}).out);
  EXPECT_EQ(tool.out, run({"-h"}).out);
  for (const char* command :
       {"status", "version", "verify", "cat", "sha1", "show", "pack", "help"}) {
    SCOPED_TRACE(command);
    const Outcome r = run({"help", command});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.rfind(std::string("usage: wifi-fw-config ") + command, 0), 0u);
    // The help is not spelled out in the test. It is enough that it begins with the command's
    // usage line and that help, --help and -h agree.
    EXPECT_EQ(r.out, run({command, "--help"}).out);
    EXPECT_EQ(r.out, run({command, "-h"}).out);
  }
}

// "-" is standard input, as for sha1sum, from a file or a pipe; "./-" is
// the file named "-".
TEST_F(ToolTest, Sha1OfStandardInput) {
  // A file with that very name is present, so a tool that opened it in place of standard input
  // would give a different digest.
  write_file(root_ / "-", "the file named dash");
  write_file(root_ / "input", std::string(200000, 'i'));
  const struct {
    std::vector<std::string> args;
    std::string redirect;
  } cases[] = {
      {{"-"}, "<input"},
      {{"-"}, ""},  // /dev/null: empty
      {{"./-"}, "<input"},
      {{"--", "-"}, "<input"},
      {{"-", "./-", "-"}, "<input"},  // the second read finds the end
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back() + " " + c.redirect);
    std::vector<std::string> args = {"sha1"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Outcome r = run(args, root_.path(), c.redirect);
    // sha1sum gets the same arguments and the same redirection and so supplies the expected text,
    // including the digest of empty input for the second "-" in the last case.
    const Outcome reference = run_program("sha1sum", c.args, root_.path(), c.redirect);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    ASSERT_EQ(reference.status, 0);
    EXPECT_EQ(r.out, reference.out);
  }
  // The word after the script becomes $0 in the inner shell, so the tool's path travels as an
  // argument and needs no quoting inside the script. The second "-" form, a pipe, cannot be had
  // from a redirection alone.
  const Outcome piped =
      run_program("/bin/sh", {"-c", "printf 'piped' | \"$0\" sha1 -", WIFI_FW_CONFIG});
  EXPECT_EQ(piped.status, 0);
  EXPECT_EQ(piped.out, run_program("/bin/sh", {"-c", "printf 'piped' | sha1sum -"}).out);
  // The digest fills the first 40 characters; after it come two spaces and the name as given.
  EXPECT_EQ(piped.out.substr(40), "  -\n");
}

// "-" is standard input wherever a file is read: verify - CHECKSUM, show -
// and version -, from a file or a pipe, each as of the file itself; "./-"
// is the file named "-".
TEST_F(ToolTest, DashIsStandardInputWhereAFileIsRead) {
  const std::string info = ota_ + kInfo, board = ota_ + "board.bin";
  write_file(root_ / "-", "the file named dash");
  const std::string sha1 = sha1sum_of(board), sha256 = sha256sum_of(board);
  // err is left out where it is empty. In the "./-" case standard input holds board.bin, so the
  // verdict is intact only if the named file was read. The show cases run the tool on the file by
  // name to get their expected text.
  const struct {
    std::vector<std::string> args;
    std::string redirect;
    int status;
    std::string out, err;
  } cases[] = {
      {{"verify", "-", sha1}, "<" + board, 0, "-: intact\n"},
      {{"verify", "-", sha256}, "<" + board, 0, "-: intact\n"},
      {{"verify", "-", sha1}, "", 1, "-: NOT intact\n"},  // /dev/null: empty
      {{"verify", "./-", sha1sum_of(root_ / "-")}, "<" + board, 0, "./-: intact\n"},
      {{"show", "-"}, "<" + info, 0, run({"show", info}).out},
      {{"show", "--json", "-"}, "<" + info, 0, run({"show", "--json", info}).out},
      {{"version", "-"}, "<" + info, 0, "101\n"},
      {{"version", "-"}, "", 1, "none\n", "wifi-fw-config: -: is empty\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args.back() + " " + c.redirect);
    const Outcome r = run(c.args, root_.path(), c.redirect);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
  }
  // In the script $0 is the tool, $1 board.bin, $2 its digest and $3 the config-info file. The &&
  // starts the second pipe after an intact verdict, so both lines must be there.
  const Outcome piped = run_program(
      "/bin/sh", {"-c", "cat \"$1\" | \"$0\" verify - \"$2\" && cat \"$3\" | \"$0\" version -",
                  WIFI_FW_CONFIG, board, sha1, info});
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.out, "-: intact\n101\n");
  // A signature file on standard input shows as one; --keys needs its name.
  write_file(root_ / "sig",
             std::string("\x0a\x4c\x0a\x08") + "12345678" + "\x12\x40" + std::string(64, 's'));
  Outcome r = run({"show", "-"}, root_.path(), "<sig");
  EXPECT_EQ(r.status, 0) << r.err;
  // 0x4c is 76, the length of an 8-byte and a 64-byte field with two bytes of tag and length
  // before each. The first is shown in hexadecimal: the characters 1 to 8 are the bytes 0x31 to
  // 0x38. Without --keys the entry reads not checked.
  EXPECT_EQ(r.out, "signatures      1\n  3132333435363738  not checked\n");
  r = run({"show", "--keys", root_.path(), "-"}, root_.path(), "<sig");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "wifi-fw-config: show: --keys checks a signature file named after the "
            "config-info file it signs, FILE.sig, not -; see 'wifi-fw-config show --help'\n");
}

// A failed write to standard output is never taken for success: every
// command that prints says so and exits 2.
TEST_F(ToolTest, WriteErrorsOnStandardOutput) {
  // On this tree status and verify would end with 0, so exit 2 shows that the failed write
  // overrides the verdict. pack is here for its "wrote" line, although its set goes to a file.
  const std::vector<std::vector<std::string>> commands = {
      {"sha1", ota_ + "board.bin"},
      {"show", ota_ + kInfo},
      {"show", "--json", ota_ + kInfo},
      {"version", "--dir", ota_},
      {"status", "--root", root_.path()},
      {"verify", "--dir", ota_},
      {"cat", "--root", root_.path(), "board.bin"},
      {"pack", "--config-version", "3", "--dir", ota_, "-o", root_ / "new.pb", "board.bin"},
      {"--version"},
      {"help"},
      {"sha1", "--help"},
  };
  // >&- closes descriptor 1 before the tool starts. open hands out the lowest free number, so a
  // file the tool opens could land on 1; expecting Bad file descriptor shows that the output did
  // not end up in such a file.
  const struct {
    std::string redirect, reason;
  } outputs[] = {
      {">/dev/full", "No space left on device"},
      {">&-", "Bad file descriptor"},
  };
  for (const auto& output : outputs) {
    for (const auto& args : commands) {
      SCOPED_TRACE(args[0] + " " + output.redirect);
      const Outcome r = run(args, "", output.redirect);
      EXPECT_EQ(r.status, 2);
      EXPECT_EQ(r.err, "wifi-fw-config: write error: " + output.reason + "\n");
    }
  }
}

// Why a file cannot be used, in the system's words, in one line of the
// tool's; a malformed CHECKSUM is named as such.
TEST_F(ToolTest, ReasonsAreGiven) {
  write_file(root_ / "text.pb", "\x08");  // a varint cut short: no config-info file
  fs::create_symlink(vendor_ + kInfo, root_ / "link.pb");     // never loaded through a link
  // 4 * 1024 * 1024 is 4194304, so a file of that size is still allowed. Zero bytes would not
  // parse as a config-info file either; that the reason is File too large shows that the size is
  // checked first.
  write_file(root_ / "huge.pb", std::string(4194305, '\0'));  // one byte over the bound
  // Each case ends with 1, but stdout differs by command: version prints none, verify prints its
  // verdict, and the others print nothing.
  const struct {
    std::vector<std::string> args;
    int status;
    std::string out, err;
  } cases[] = {
      {{"sha1", "/nonexistent"},
       1,
       "",
       "wifi-fw-config: /nonexistent: No such file or directory\n"},
      {{"sha1", ota_ + "sub"}, 1, "", "wifi-fw-config: " + ota_ + "sub: Is a directory\n"},
      {{"sha1", "/dev/null"}, 1, "", "wifi-fw-config: /dev/null: not a regular file\n"},
      {{"pack", "--config-version", "1", "--dir", ota_, "absent"},
       1,
       "",
       "wifi-fw-config: " + ota_ + "absent: No such file or directory; nothing written\n"},
      {{"show", root_ / "absent.pb"},
       1,
       "",
       "wifi-fw-config: " + root_ / "absent.pb" + ": No such file or directory\n"},
      {{"show", root_ / "text.pb"},
       1,
       "",
       "wifi-fw-config: " + root_ / "text.pb" + ": not a config-info file\n"},
      {{"show", root_ / "link.pb"},
       1,
       "",
       "wifi-fw-config: " + root_ / "link.pb" + ": Too many levels of symbolic links\n"},
      {{"show", root_ / "huge.pb"},
       1,
       "",
       "wifi-fw-config: " + root_ / "huge.pb" + ": File too large\n"},
      {{"version", root_ / "text.pb"},
       1,
       "none\n",
       "wifi-fw-config: " + root_ / "text.pb" + ": not a config-info file\n"},
      {{"verify", ota_ + "board.bin", std::string(40, 'a')},
       1,
       ota_ + "board.bin: NOT intact\n",
       ""},
      {{"verify", ota_ + "board.bin", std::string(40, 'A')},
       1,
       ota_ + "board.bin: NOT intact\n",
       ""},
      {{"verify", ota_ + "board.bin", std::string(64, 'a')},
       1,
       ota_ + "board.bin: NOT intact\n",
       ""},
      {{"verify", ota_ + "absent", std::string(64, 'a')},
       1,
       ota_ + "absent: NOT intact\n",
       "wifi-fw-config: " + ota_ + "absent: No such file or directory\n"},

  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args.back());
    std::vector<std::string> args = {"-q"};  // the library's lines are the library's tests'
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Outcome r = run(args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
  }
  // Instead of the library's line, not beside it.
  EXPECT_EQ(run({"show", root_ / "absent.pb"}).err,
            "wifi-fw-config: " + root_ / "absent.pb" + ": No such file or directory\n");
  // The loop ran with -q, which would hide a second line from the library. Here the tool's line
  // must stand alone without it.
  EXPECT_EQ(run({"show", root_ / "text.pb"}).err,
            "wifi-fw-config: " + root_ / "text.pb" + ": not a config-info file\n");
}

// Every command that reads a file says the same of a FIFO, a device or a
// socket, in one line: the library's line for it is not added.
TEST_F(ToolTest, EveryCommandSaysNotARegularFileInOneLine) {
  // A plain open of a FIFO for reading blocks while there is no writer. A command that did so
  // would hang until run_program kills it, and the status of -1 would fail the test.
  ASSERT_EQ(mkfifo((root_ / "fifo").c_str(), 0600), 0);
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_NE(sock, -1);
  // Zeroing the whole structure supplies the NUL after the path, since the copy below writes none.
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  const std::string socket_path = root_ / "socket";
  // The strict comparison leaves room for that NUL. sun_path has a small fixed size, so under a
  // very long temporary directory the test stops here and does not bind a path cut short.
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  socket_path.copy(address.sun_path, socket_path.size());
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // Closing the descriptor does not remove the socket's name from the file system, and the name is
  // what the cases need.
  close(sock);
  TempDir fifo_set;
  ASSERT_EQ(mkfifo((fifo_set / kInfo).c_str(), 0600), 0);

  for (const std::string& path : {root_ / "fifo", std::string("/dev/null"), socket_path}) {
    const std::string line = "wifi-fw-config: " + path + ": not a regular file";
    // pack takes names relative to --dir, so the path is cut at its last slash: /dev/null gives
    // --dir /dev/ and the name null. The commands that would write a file add "; nothing written"
    // to the line.
    const struct {
      std::vector<std::string> args;
      std::string out, err;
    } cases[] = {
        {{"show", path}, "", line + "\n"},
        {{"show", "--json", path}, "", line + "\n"},
        {{"version", path}, "none\n", line + "\n"},
        {{"sha1", path}, "", line + "\n"},
        {{"keyid", path}, "", line + "\n"},
        {{"verify", path, std::string(40, '0')}, path + ": NOT intact\n", line + "\n"},
        {{"verify", path, std::string(64, '0')}, path + ": NOT intact\n", line + "\n"},
        {{"sign", "--key", path, ota_}, "", line + "; nothing written\n"},
        {{"sign", "--attach", path, "--pubkey", path, ota_}, "", line + "; nothing written\n"},
        {{"pack", "--config-version", "1", "--dir", path.substr(0, path.rfind('/') + 1), "-o",
          root_ / "out.pb", path.substr(path.rfind('/') + 1)},
         "",
         line + "; nothing written\n"},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.args[0] + " " + path);
      const Outcome r = run(c.args);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, c.out);
      EXPECT_EQ(r.err, c.err);
    }
  }
  // The config-info file of a set to sign.
  const std::string line = "wifi-fw-config: " + fifo_set / kInfo + ": not a regular file\n";
  // sign is given the directory and finds the file in it, version is given the file itself; both
  // must end in the same line.
  EXPECT_EQ(run({"sign", "--message", fifo_set.path()}).err, line);
  EXPECT_EQ(run({"version", fifo_set / kInfo}).err, line);
}

// The OTA copy's read error is said once, by the one check that reads it.
TEST_F(ToolTest, StatusSaysTheOtaReadErrorOnce) {
  fs::remove(ota_ + kInfo);
  const Outcome r = run({"status", "--root", root_.path()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "default config version  100  (" + vendor_ + ")\n" +
                       "OTA config version      none  (" + ota_ + ")\n" +
                       "OTA config files        NOT intact\n");
  // status needs this file twice, for the version and for the verdict, yet the read error appears
  // once. The line after it is the check's own answer that it has no list.
  EXPECT_EQ(r.err, "E WiFiFirmwareConfigLib: wifi firmware config info file in " + ota_ + kInfo +
                       " read error: No such file or directory.\n" + kNotAvailable);
}

// An empty --root is refused as an empty --dir is, never taken for the
// device's own directories.
TEST_F(ToolTest, EmptyDirectoriesAreRefused) {
  // The quoted "$@" in run_program keeps an empty word as an argument of its own, so the tool does
  // receive "". The cases with --ota and -q show that other options do not change the refusal.
  const struct {
    std::vector<std::string> args;
    std::string flag;
  } cases[] = {
      {{"status", "--root", ""}, "--root"},
      {{"status", "--root", "", "-q"}, "--root"},
      {{"version", "--root", ""}, "--root"},
      {{"version", "--ota", "--root", ""}, "--root"},
      {{"verify", "--root", ""}, "--root"},
      {{"verify", "--ota", "--root", ""}, "--root"},
      {{"version", "--dir", ""}, "--dir"},
      {{"verify", "--dir", ""}, "--dir"},
      {{"pack", "--config-version", "1", "--dir", "", "a"}, "--dir"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.flag);
    const Outcome r = run(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "wifi-fw-config: " + c.args[0] + ": " + c.flag +
                         " needs a directory, not an empty string; see 'wifi-fw-config " +
                         c.args[0] + " --help'\n");
  }
}

// A protobuf varint, for config-info files made byte by byte.
std::string varint(size_t n) {
  // For 4000000, the length of the name in the next test, the bytes are 0x80 0x92 0xf4 0x01, which
  // stand for 0 + 18 * 128 + 116 * 16384 + 2097152.
  std::string out;
  for (; n >= 0x80; n >>= 7) out += static_cast<char>(0x80 | (n & 0x7f));
  return out + static_cast<char>(n);
}

// Memory running out in the tool itself (not in the library, which has its
// own answer) ends the command with one line and exit 2, never an abort.
// The largest file within the bound, one name of control bytes, makes
// show --json build a text six times its size; the address space is
// limited in steps, so that some runs fail in the library, some in the
// tool, and the last has room.
TEST_F(ToolTest, MemoryRunningOutInTheToolIsOneLineAndExitTwo) {
#ifdef OSTREL_WIFI_SANITIZED
  GTEST_SKIP() << "a sanitizer's runtime needs more address space than any limit that bites";
#endif
  const std::string name(4000000, '\x01');
  // After the name comes a checksum of 40 characters, 0x28 in its length byte. The whole file is
  // 4000054 bytes, below the bound of 4194304, so it is the memory limit and not the size check
  // that ends a run.
  const std::string entry = "\x0a" + varint(name.size()) + name + "\x12\x28" + std::string(40, '0');
  write_file(root_ / "big.pb", "\x08\x07\x12" + varint(entry.size()) + entry);
  int out_of_memory = 0, last = -1;
  // Ten limits, from 24 to 240 megabytes. The step at which a run first succeeds depends on the
  // system and its libraries, so the test does not name it and checks the range as a whole.
  for (int megabytes = 24; megabytes <= 240; megabytes += 24) {
    SCOPED_TRACE(megabytes);
    // ulimit -v counts in units of 1024 bytes, hence the factor. The limit is set in an inner
    // shell and kept across its exec, so the test process and the next run are not bound by it.
    const Outcome r = run_program(
        "/bin/sh",
        {"-c", "ulimit -v " + std::to_string(megabytes * 1024) + " && exec \"$0\" \"$@\"",
         WIFI_FW_CONFIG, "show", "--json", root_ / "big.pb"});
    last = r.status;
    // An abort is a signal and has no exit code, so it shows as -1 and ends the test here, with
    // the limit in the trace.
    ASSERT_TRUE(r.status == 0 || r.status == 1 || r.status == 2) << r.status << ": " << r.err;
    if (r.status == 2) {
      EXPECT_EQ(r.err, "wifi-fw-config: failed: std::bad_alloc\n");
      ++out_of_memory;
    }
  }
  // Guards the check in the loop: if no limit made the tool itself run out, the expected line
  // would not have been compared even once.
  EXPECT_GT(out_of_memory, 0);
  // The largest limit must suffice, which shows that the earlier failures came from the limit and
  // not from the file.
  EXPECT_EQ(last, 0);
}

TEST_F(ToolTest, HelpAndVersion) {
  for (const char* command : {"status", "version", "verify", "cat", "sha1", "show", "pack"}) {
    const Outcome r = run({command, "--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind(std::string("usage: wifi-fw-config ") + command, 0), 0u);
  }
  // PROJECT_VERSION is a macro that expands to a string literal, joined with its neighbours when
  // the test is compiled, so the expected version follows the build.
  EXPECT_EQ(run({"--version"}).out, "wifi-fw-config " PROJECT_VERSION "\n");
}

}  // namespace
