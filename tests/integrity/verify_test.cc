/*
 * Verifies files against recorded SHA-1 texts, first one at a time and then as a set listed in a
 * config-info file. Most tests write files with add_file, list them with write_config_info, open a
 * LogCapture and then compare both the result and the exact log lines. A set is walked in list
 * order and the walk stops at the first file that fails. The later tests also pass a sink, which
 * receives a verdict for every listed entry, including those after the stop. Lines and verdicts
 * are compared in order, so a change in the walk shows up even where the result stays the same.
 */
#include <cerrno>
#include <filesystem>
#include <ostream>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "descriptor_checked_test.h"
#include "fixtures.h"
#include "ostrel_wifi_firmware_config.h"

namespace {

using test_support::debug_line;
using test_support::DescriptorCheckedTest;
using test_support::encode_config_info;
using test_support::Entry;
using test_support::error_line;
using test_support::LogCapture;
using test_support::read_error_line;
using test_support::sha1sum_of;
using test_support::TempDir;
using test_support::write_file;
using Lines = std::vector<std::string>;

const char kNotAvailable[] = "integrity check: no config info file or file info is not available.";

// Logged whenever a digest could be computed, before the comparison, so it also appears for files
// that turn out not to match.
std::string checksum_line(const std::string& path, const std::string& sha1) {
  return debug_line("The checksum of file: " + path + " is " + sha1);
}

// Written by the walk over a set, not by the check of a single file. It shows the recorded text,
// not the computed one.
std::string failure_line(const std::string& path, const std::string& expected) {
  return error_line("integrity check failure for file: " + path +
                    ", expected checksum is: " + expected);
}

class VerifyTest : public DescriptorCheckedTest {
 protected:
  // Writes a listed file and returns its SHA-1.
  std::string add_file(const std::string& name, const std::string& content) {
    write_file(dir_ / name, content);
    // The digest comes from the system's sha1sum and not from the library under test, so an error
    // in the library cannot confirm itself.
    return sha1sum_of(dir_ / name);
  }
  // Replaces any earlier list, so a test can call it once per row. Passing std::nullopt leaves the
  // version unset.
  void write_config_info(const std::vector<Entry>& entries, std::optional<uint32_t> version = 1) {
    write_file(dir_ / kConfigInfoFileName, encode_config_info(version, entries));
  }
  bool verify_dir() { return verify_ostrel_vendor_wifi_config_integrity(dir_.path().c_str()); }

  TempDir dir_;
};

// ---- One file ---------------------------------------------------------------

TEST_F(VerifyTest, OneFileWithItsChecksumVerifies) {
  const std::string sha1 = add_file("a.bin", "alpha");
  LogCapture log;

  EXPECT_TRUE(verify_config_file_integrity(dir_ / "a.bin", sha1));
  EXPECT_EQ(log.lines(), Lines{checksum_line(dir_ / "a.bin", sha1)});
}

TEST_F(VerifyTest, OnlyTheExactLowercaseTextMatches) {
  const std::string sha1 = add_file("a.bin", "alpha");
  std::string upper = sha1;
  // Digits stay as they are, so the row works because this digest contains letters.
  for (char& c : upper) c = static_cast<char>(toupper(c));
  const struct {
    const char* what;
    std::string expected;
  } cases[] = {
      {"uppercase", upper},
      {"trailing newline", sha1 + "\n"},
      {"trailing blank", sha1 + " "},
      {"leading blank", " " + sha1},
      {"39 characters", sha1.substr(0, 39)},
      {"trailing NUL", sha1 + std::string(1, '\0')},
      {"empty", ""},
      {"another digest", std::string(40, '0')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LogCapture log;
    EXPECT_FALSE(verify_config_file_integrity(dir_ / "a.bin", c.expected));
    // The single-file check logs what it computed but adds no failure line on a mismatch.
    EXPECT_EQ(log.lines(), Lines{checksum_line(dir_ / "a.bin", sha1)});
  }
}

TEST_F(VerifyTest, UnreadableFileFailsWithoutAChecksumLine) {
  const std::string path = dir_ / "absent.bin";
  LogCapture log;

  EXPECT_FALSE(verify_config_file_integrity(path, std::string(40, '0')));
  // The read reports first, then the verification. Without a digest there is no checksum line.
  EXPECT_EQ(log.lines(), (Lines{error_line("read error for file: " + path),
                                error_line("failed to get sha1checksum for " + path)}));
}

// ---- A config set -----------------------------------------------------------

TEST_F(VerifyTest, EveryListedFileMatchingVerifiesWithOneLineEachInListOrder) {
  const std::string c = add_file("c.bin", "gamma");
  const std::string a = add_file("a.bin", "alpha");
  const std::string b = add_file("sub/dir/b.bin", "beta");
  // Deliberately not alphabetical, so that the expected lines tell list order from sorted order.
  write_config_info({{"c.bin", c}, {"a.bin", a}, {"sub/dir/b.bin", b}});
  LogCapture log;

  EXPECT_TRUE(verify_dir());
  EXPECT_EQ(log.lines(), (Lines{checksum_line(dir_ / "c.bin", c), checksum_line(dir_ / "a.bin", a),
                                checksum_line(dir_ / "sub/dir/b.bin", b)}));
}

TEST_F(VerifyTest, WalkStopsAtTheFirstMismatch) {
  const std::string a = add_file("a.bin", "alpha");
  const std::string b = add_file("b.bin", "beta");
  const std::string wrong = std::string(40, 'e');
  // Later entries name files that do not exist: reading one would log.
  write_config_info({{"a.bin", a}, {"b.bin", wrong}, {"later1.bin", a}, {"later2.bin", a}});
  LogCapture log;

  EXPECT_FALSE(verify_dir());
  EXPECT_EQ(log.lines(), (Lines{checksum_line(dir_ / "a.bin", a), checksum_line(dir_ / "b.bin", b),
                                failure_line(dir_ / "b.bin", wrong)}));
}

TEST_F(VerifyTest, MissingListedFileStopsTheWalk) {
  const std::string a = add_file("a.bin", "alpha");
  // The second entry is correct and would log a checksum line if the walk went on after the
  // missing file.
  write_config_info({{"gone.bin", a}, {"a.bin", a}});
  const std::string gone = dir_ / "gone.bin";
  LogCapture log;

  EXPECT_FALSE(verify_dir());
  EXPECT_EQ(log.lines(),
            (Lines{error_line("read error for file: " + gone),
                   error_line("failed to get sha1checksum for " + gone), failure_line(gone, a)}));
}

TEST_F(VerifyTest, UnsetOrEmptyChecksumNeverMatches) {
  const std::string a = add_file("a.bin", "alpha");
  for (const std::optional<std::string>& recorded :
       {std::optional<std::string>(), std::optional<std::string>("")}) {
    SCOPED_TRACE(recorded ? "empty" : "unset");
    // An unset checksum reads as an empty text, so both rows expect the same failure line with
    // nothing after the colon. The file is still hashed and its checksum logged.
    write_config_info({{"a.bin", recorded}});
    LogCapture log;

    EXPECT_FALSE(verify_dir());
    EXPECT_EQ(log.lines(),
              (Lines{checksum_line(dir_ / "a.bin", a), failure_line(dir_ / "a.bin", "")}));
  }
}

TEST_F(VerifyTest, SameFileListedTwiceIsCheckedTwice) {
  // Entries are not merged by name: two entries mean two reads and two lines.
  const std::string a = add_file("a.bin", "alpha");
  write_config_info({{"a.bin", a}, {"a.bin", a}});
  LogCapture log;

  EXPECT_TRUE(verify_dir());
  EXPECT_EQ(log.lines(),
            (Lines{checksum_line(dir_ / "a.bin", a), checksum_line(dir_ / "a.bin", a)}));
}

TEST_F(VerifyTest, NamesAreJoinedVerbatim) {
  const std::string a = add_file("a.bin", "alpha");
  const struct {
    const char* what;
    std::string name;
    // dir_.path() already ends with a slash, so adding "/a.bin" gives two in a row, and the log
    // shows them unchanged.
    std::string path;  // as joined and logged
  } cases[] = {
      {"leading slash doubles the separator", "/a.bin", dir_.path() + "/a.bin"},
      {"bytes after a NUL are dropped", std::string("a.bin\0../x", 10), dir_ / "a.bin"},
      {"dot components stay", "./a.bin", dir_ / "./a.bin"},
      {"dots inside a name are no parent", "..a.bin", dir_ / "..a.bin"},
  };
  // Same content as a.bin, so the single digest a is right for every row.
  add_file("..a.bin", "alpha");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write_config_info({{c.name, a}});
    LogCapture log;

    EXPECT_TRUE(verify_dir());
    EXPECT_EQ(log.lines(), Lines{checksum_line(c.path, a)});
  }
}

TEST_F(VerifyTest, EmptyNameNamesTheDirectoryItselfAndFails) {
  // Joining an empty name leaves just the directory path. A directory cannot be read as a file, so
  // this ends like any other unreadable entry.
  write_config_info({{"", std::string(40, '0')}});
  LogCapture log;

  EXPECT_FALSE(verify_dir());
  EXPECT_EQ(log.lines(), (Lines{error_line("read error for file: " + dir_.path()),
                                error_line("failed to get sha1checksum for " + dir_.path()),
                                failure_line(dir_.path(), std::string(40, '0'))}));
}

// A ".." component would reach outside the checked directory: such an
// entry is refused without opening anything.
TEST_F(VerifyTest, NameWithAParentComponentIsRefused) {
  TempDir outside;
  write_file(outside / "secret", "outside");
  // The recorded checksum is right for the outside file, so the escaping entry would verify if it
  // were opened.
  const std::string secret = sha1sum_of(outside / "secret");
  // From the checked directory up to the shared parent, then down.
  const std::string escape =
      "../" + std::filesystem::path(outside.path()).parent_path().filename().string() + "/secret";
  // One ".." component is enough for a refusal, wherever it stands. "a/../b" is refused too,
  // although it would end up inside the directory.
  for (const std::string& name : {escape, std::string("sub/../../x"), std::string(".."),
                                  std::string("sub/.."), std::string("a/../b")}) {
    SCOPED_TRACE(name);
    write_config_info({{name, secret}});
    LogCapture log;

    EXPECT_FALSE(verify_dir());
    // Neither a read error nor a checksum line is expected, which shows that the file was not
    // opened.
    EXPECT_EQ(log.lines(),
              (Lines{error_line("integrity check: file name " + name + " leaves the directory " +
                                dir_.path() + ", not checked."),
                     failure_line(dir_ / name, secret)}));
  }
}

TEST_F(VerifyTest, ConfigVersionPlaysNoPart) {
  const std::string a = add_file("a.bin", "alpha");
  // Unset, zero and the value that stands for no version must all leave a matching set valid.
  for (const std::optional<uint32_t>& version :
       {std::optional<uint32_t>(), std::optional<uint32_t>(0),
        std::optional<uint32_t>(kNoConfigVersion)}) {
    write_config_info({{"a.bin", a}}, version);
    EXPECT_TRUE(verify_dir());
  }
}

TEST_F(VerifyTest, NoConfigSetToVerify) {
  const std::string path = dir_ / kConfigInfoFileName;
  {
    // Has to run before the next block, which writes the config-info file.
    SCOPED_TRACE("missing config-info file");
    LogCapture log;
    EXPECT_FALSE(verify_dir());
    EXPECT_EQ(log.lines(), (Lines{read_error_line(path, ENOENT), error_line(kNotAvailable)}));
  }
  {
    SCOPED_TRACE("empty list");
    // The file loads without trouble here, so no read error precedes the line. An empty list
    // counts as a failure and not as a set with nothing wrong.
    write_config_info({}, 5);
    LogCapture log;
    EXPECT_FALSE(verify_dir());
    EXPECT_EQ(log.lines(), Lines{error_line(kNotAvailable)});
  }
  {
    SCOPED_TRACE("null directory");
    LogCapture log;
    // A null directory is turned down before any path is built, hence a message of its own and no
    // read error.
    EXPECT_FALSE(verify_ostrel_vendor_wifi_config_integrity(nullptr));
    EXPECT_EQ(log.lines(), Lines{error_line("integrity check: no directory given.")});
  }
}

// ---- Per-file verdicts --------------------------------------------------------

struct Reported {
  std::string name, path;
  ostrel_wifi::FileVerdict verdict;
  bool operator==(const Reported& o) const {
    return name == o.name && path == o.path && verdict == o.verdict;
  }
};

// Lets gtest print a readable value when two vectors differ. It sits in the same namespace as
// Reported so that argument-dependent lookup finds it.
std::ostream& operator<<(std::ostream& out, const Reported& h) {
  return out << "{" << h.name << ", " << h.path << ", " << static_cast<int>(h.verdict) << "}";
}

TEST_F(VerifyTest, EveryListedEntryGetsItsVerdictInListOrder) {
  const std::string a = add_file("a.bin", "alpha");
  const std::string b = add_file("b.bin", "beta");
  const std::string c = add_file("c.bin", "gamma");
  const std::string wrong(40, 'e');
  const std::string A = dir_ / "a.bin", B = dir_ / "b.bin", C = dir_ / "c.bin";
  // The sink gets the joined path with its ".." still in it, even for an entry that is refused.
  const std::string gone = dir_ / "gone.bin", up = dir_ / "../a.bin";
  using V = ostrel_wifi::FileVerdict;
  // At most one entry in a row has a failing verdict; those before it are intact and those after
  // it not checked. In the unreadable row gone.bin is listed twice, so opening the second entry
  // would log another read error and fail the comparison.
  const struct {
    const char* what;
    std::vector<Entry> entries;
    bool result;
    std::vector<Reported> reported;
    Lines lines;
  } cases[] = {
      {"intact set",
       {{"a.bin", a}, {"b.bin", b}, {"c.bin", c}},
       true,
       {{"a.bin", A, V::kIntact}, {"b.bin", B, V::kIntact}, {"c.bin", C, V::kIntact}},
       {checksum_line(A, a), checksum_line(B, b), checksum_line(C, c)}},
      {"mismatch first",
       {{"a.bin", wrong}, {"b.bin", b}, {"c.bin", c}},
       false,
       {{"a.bin", A, V::kMismatch}, {"b.bin", B, V::kNotChecked}, {"c.bin", C, V::kNotChecked}},
       {checksum_line(A, a), failure_line(A, wrong)}},
      {"mismatch in the middle",
       {{"a.bin", a}, {"b.bin", wrong}, {"c.bin", c}},
       false,
       {{"a.bin", A, V::kIntact}, {"b.bin", B, V::kMismatch}, {"c.bin", C, V::kNotChecked}},
       {checksum_line(A, a), checksum_line(B, b), failure_line(B, wrong)}},
      {"mismatch last",
       {{"a.bin", a}, {"b.bin", b}, {"c.bin", wrong}},
       false,
       {{"a.bin", A, V::kIntact}, {"b.bin", B, V::kIntact}, {"c.bin", C, V::kMismatch}},
       {checksum_line(A, a), checksum_line(B, b), checksum_line(C, c), failure_line(C, wrong)}},
      {"unreadable, and a missing file after the stop is not opened",
       {{"a.bin", a}, {"gone.bin", a}, {"gone.bin", a}},
       false,
       {{"a.bin", A, V::kIntact},
        {"gone.bin", gone, V::kUnreadable},
        {"gone.bin", gone, V::kNotChecked}},
       {checksum_line(A, a), error_line("read error for file: " + gone),
        error_line("failed to get sha1checksum for " + gone), failure_line(gone, a)}},
      {"refused parent component",
       {{"../a.bin", a}, {"a.bin", a}},
       false,
       {{"../a.bin", up, V::kRefused}, {"a.bin", A, V::kNotChecked}},
       {error_line("integrity check: file name ../a.bin leaves the directory " + dir_.path() +
                   ", not checked."),
        failure_line(up, a)}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.what);
    // The three files are written once and stay; only the list changes from row to row.
    write_config_info(row.entries);
    std::vector<Reported> reported;
    LogCapture log;

    EXPECT_EQ(verify_config_set_integrity(dir_.path(),
                                          [&](const ConfigFile& entry, const std::string& path,
                                              ostrel_wifi::FileVerdict verdict) {
                                            reported.push_back({entry.file_name(), path, verdict});
                                          }),
              row.result);
    EXPECT_EQ(reported, row.reported);
    EXPECT_EQ(log.lines(), row.lines);

    SCOPED_TRACE("the C entry point: the same walk and lines");
    // A fresh capture for the second walk. The C entry point takes no sink, so only its result and
    // lines can be compared.
    LogCapture c_log;
    EXPECT_EQ(verify_dir(), row.result);
    EXPECT_EQ(c_log.lines(), row.lines);
    SCOPED_TRACE("an empty sink");
    LogCapture empty_sink_log;
    // A default-constructed sink has nothing to call, and the walk must still give the same result
    // and lines.
    EXPECT_EQ(verify_config_set_integrity(dir_.path(), ostrel_wifi::FileVerdictSink()), row.result);
    EXPECT_EQ(empty_sink_log.lines(), row.lines);
  }
}

TEST_F(VerifyTest, NoVerdictWhenThereIsNoSetToWalk) {
  const std::string path = dir_ / kConfigInfoFileName;
  int calls = 0;
  // Shared by both blocks and checked once at the end: a set that could not be loaded or lists
  // nothing must not reach the sink.
  const ostrel_wifi::FileVerdictSink count = [&](const ConfigFile&, const std::string&,
                                                 ostrel_wifi::FileVerdict) { ++calls; };
  {
    SCOPED_TRACE("missing config-info file");
    LogCapture log;
    EXPECT_FALSE(verify_config_set_integrity(dir_.path(), count));
    EXPECT_EQ(log.lines(), (Lines{read_error_line(path, ENOENT), error_line(kNotAvailable)}));
  }
  {
    SCOPED_TRACE("empty list");
    write_config_info({}, 5);
    LogCapture log;
    EXPECT_FALSE(verify_config_set_integrity(dir_.path(), count));
    EXPECT_EQ(log.lines(), Lines{error_line(kNotAvailable)});
  }
  EXPECT_EQ(calls, 0);
}

TEST_F(VerifyTest, DirectoryEndsAtItsFirstNulByte) {
  const std::string a = add_file("a.bin", "alpha");
  write_config_info({{"a.bin", a}});
  std::vector<std::string> paths;
  LogCapture log;

  EXPECT_TRUE(
      verify_config_set_integrity(dir_.path() + std::string("\0junk/", 6),
                                  [&](const ConfigFile&, const std::string& path,
                                      ostrel_wifi::FileVerdict) { paths.push_back(path); }));
  EXPECT_EQ(paths, Lines{dir_ / "a.bin"});
  EXPECT_EQ(log.lines(), Lines{checksum_line(dir_ / "a.bin", a)});
}

TEST_F(VerifyTest, SinkThatThrowsEndsTheCallWithFalseAndOneLine) {
  const std::string a = add_file("a.bin", "alpha");
  // Two entries, so that a walk that went on after the exception would show as a second call and a
  // second checksum line.
  write_config_info({{"a.bin", a}, {"a.bin", a}});
  int calls = 0;
  LogCapture log;

  EXPECT_FALSE(verify_config_set_integrity(
      dir_.path(), [&](const ConfigFile&, const std::string&, ostrel_wifi::FileVerdict) {
        ++calls;
        throw std::runtime_error("sink gave up");
      }));
  EXPECT_EQ(calls, 1);
  // The first file was hashed and matched before the sink threw, so its line stays. The exception
  // does not reach the caller: its text ends up in the last line and the result is false.
  EXPECT_EQ(log.lines(), (Lines{checksum_line(dir_ / "a.bin", a),
                                error_line("verify_config_set_integrity failed: sink gave up.")}));
}

}  // namespace
