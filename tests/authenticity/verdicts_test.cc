// The C++ face of the authenticity check: the verdict of the signature and
// of each listed file, as the tool shows them.

#include <unistd.h>

#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "descriptor_checked_test.h"
#include "fixtures.h"
#include "ostrel_wifi_firmware_config.h"
#include "signed_set.h"

namespace {

using test_support::LogCapture;
using test_support::signature_by;
using test_support::SignedSet;
using test_support::trusted_key;
using test_support::write_file;
using Verdicts = std::vector<std::tuple<std::string, std::string, ostrel_wifi::FileVerdict>>;

// Each test gets a fresh fixture: it prepares set_ on disk, calls verify() once, and then compares
// what the call left in verdicts_ and signature_. A second verify() in the same test would append
// to the verdicts of the first.
class VerdictsTest : public test_support::DescriptorCheckedTest {
 protected:
  // The default minimum equals the version that write_signed() gives by default, so an untouched
  // set passes exactly at the limit.
  bool verify(uint32_t min_version = 5) {
    return verify_config_set_authenticity(
        set_.dir(), set_.keys_dir(), min_version,
        [&](const ConfigFile& entry, const std::string& path, ostrel_wifi::FileVerdict verdict) {
          verdicts_.emplace_back(entry.file_name(), path, verdict);
        },
        &signature_);
  }
  // The verdicts expected for a set from write_signed(), in listing order: a is for a.bin, b for
  // sub/b.bin. Paths are the set's directory, which ends in a slash, plus the listed name.
  Verdicts both(ostrel_wifi::FileVerdict a, ostrel_wifi::FileVerdict b) const {
    return {{"a.bin", set_.dir() + "a.bin", a}, {"sub/b.bin", set_.dir() + "sub/b.bin", b}};
  }

  SignedSet set_;
  Verdicts verdicts_;
  ostrel_wifi::SignatureVerdict signature_;
};

TEST_F(VerdictsTest, AuthenticSetNamesTheKeyAndEveryFileIntact) {
  set_.write_signed();

  EXPECT_TRUE(verify());
  EXPECT_EQ(signature_.status, ostrel_wifi::SignatureStatus::kValid);
  EXPECT_EQ(signature_.key_id, trusted_key().id_hex());
  EXPECT_EQ(signature_.key_ids, std::vector<std::string>{trusted_key().id_hex()});
  EXPECT_EQ(signature_.reason, "");
  EXPECT_EQ(verdicts_, both(ostrel_wifi::FileVerdict::kIntact, ostrel_wifi::FileVerdict::kIntact));
}

TEST_F(VerdictsTest, UnsignedSetChecksNoFile) {
  set_.write_signed();
  // Everything else stays as signed, so the missing signature file alone decides the result. A
  // file that exists but is empty gives kInvalid instead, as the next test shows.
  unlink(set_.signature_path().c_str());
  LogCapture log;

  EXPECT_FALSE(verify());
  EXPECT_EQ(signature_.status, ostrel_wifi::SignatureStatus::kUnsigned);
  EXPECT_EQ(signature_.reason,
            "signature file " + set_.signature_path() + " read error: No such file or directory");
  EXPECT_EQ(signature_.key_id, "");
  EXPECT_EQ(signature_.key_ids, std::vector<std::string>());
  // The callback still runs once for each listed file, so a caller can show the whole list even
  // when nothing was checked.
  EXPECT_EQ(verdicts_,
            both(ostrel_wifi::FileVerdict::kNotChecked, ostrel_wifi::FileVerdict::kNotChecked));
  EXPECT_EQ(log.lines().size(), 1u);
}

TEST_F(VerdictsTest, InvalidSignatureSaysWhyAndChecksNoFile) {
  // Missing listed files: were any opened, its line would show.
  set_.write_signed();
  unlink((set_.dir() + "a.bin").c_str());
  write_file(set_.signature_path(), "");
  LogCapture log;

  EXPECT_FALSE(verify());
  EXPECT_EQ(signature_.status, ostrel_wifi::SignatureStatus::kInvalid);
  EXPECT_EQ(signature_.reason, "no signature in " + set_.signature_path() + " is by a trusted key");
  EXPECT_EQ(verdicts_,
            both(ostrel_wifi::FileVerdict::kNotChecked, ostrel_wifi::FileVerdict::kNotChecked));
  // The one logged line is the reason with a prefix and a full stop, so the log and the verdict
  // cannot drift apart in wording.
  EXPECT_EQ(log.lines(), std::vector<std::string>{test_support::error_line(
                             "authenticity check: " + signature_.reason + ".")});
}

TEST_F(VerdictsTest, RollbackKeepsTheValidSignatureAndChecksNoFile) {
  set_.write_signed(5);

  // The set is at version 5 and the minimum is 6, so the check fails although the signature itself
  // is good. That is why the status stays kValid while no file is checked.
  EXPECT_FALSE(verify(6));
  EXPECT_EQ(signature_.status, ostrel_wifi::SignatureStatus::kValid);
  EXPECT_EQ(verdicts_,
            both(ostrel_wifi::FileVerdict::kNotChecked, ostrel_wifi::FileVerdict::kNotChecked));
}

TEST_F(VerdictsTest, WalkStopsAtTheFirstFailingFile) {
  set_.write_signed();
  // The signature covers the config info, not the files themselves, so it still holds. The file
  // now has 8 bytes where its entry lists 5 and the checksums of "alpha". sub/b.bin is untouched,
  // yet it gets kNotChecked because the walk ends at a.bin.
  write_file(set_.dir() + "a.bin", "tampered");

  EXPECT_FALSE(verify());
  EXPECT_EQ(verdicts_,
            both(ostrel_wifi::FileVerdict::kMismatch, ostrel_wifi::FileVerdict::kNotChecked));
}

TEST_F(VerdictsTest, EachFailingFileGetsItsVerdict) {
  const struct {
    const char* what;
    // A plain function pointer is enough because the lambdas capture nothing. Each changes only
    // sub/b.bin on disk, after signing.
    void (*spoil)(const SignedSet&);
    ostrel_wifi::FileVerdict verdict;
  } cases[] = {
      {"missing", [](const SignedSet& s) { unlink((s.dir() + "sub/b.bin").c_str()); },
       ostrel_wifi::FileVerdict::kUnreadable},
      {"a symbolic link",
       [](const SignedSet& s) {
         unlink((s.dir() + "sub/b.bin").c_str());
         // The target is resolved from sub/, so the link leads to the existing a.bin. The refusal
         // is therefore about the link itself, not about a target that is missing.
         symlink("../a.bin", (s.dir() + "sub/b.bin").c_str());
       },
       ostrel_wifi::FileVerdict::kRefused},
      {"a directory",
       [](const SignedSet& s) {
         unlink((s.dir() + "sub/b.bin").c_str());
         // The name exists but cannot be read as a file, so it shares its verdict with the missing
         // file.
         mkdir((s.dir() + "sub/b.bin").c_str(), 0700);
       },
       ostrel_wifi::FileVerdict::kUnreadable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new set for each case keeps the damage of one case out of the next.
    SignedSet set;
    set.write_signed();
    c.spoil(set);
    Verdicts verdicts;
    // A minimum of 0 rules out a rollback, and the null last argument shows that a caller may
    // leave out the signature verdict.
    EXPECT_FALSE(verify_config_set_authenticity(
        set.dir(), set.keys_dir(), 0,
        [&](const ConfigFile&, const std::string& path, ostrel_wifi::FileVerdict verdict) {
          verdicts.emplace_back("", path, verdict);
        },
        nullptr));
    // a.bin comes first and must be intact, or the walk would stop before it reached the spoiled
    // file. The names are left empty here because the paths already tell the files apart.
    EXPECT_EQ(verdicts, (Verdicts{{"", set.dir() + "a.bin", ostrel_wifi::FileVerdict::kIntact},
                                  {"", set.dir() + "sub/b.bin", c.verdict}}));
  }
}

TEST_F(VerdictsTest, NoVerdictWhenTheConfigInfoFileFails) {
  // The config info has no version, and no signature file is written either. kNotChecked rather
  // than kUnsigned shows that the config info is judged before the signature is looked at.
  set_.write_info(std::nullopt, {set_.add_file("a.bin", "alpha")});

  EXPECT_FALSE(verify());
  EXPECT_EQ(signature_.status, ostrel_wifi::SignatureStatus::kNotChecked);
  EXPECT_TRUE(verdicts_.empty());
}

// ---- Arguments ---------------------------------------------------------------

TEST(AuthenticityArgumentsTest, NullOrUnterminatedDirectoriesFailWithALine) {
  // Each row has one bad argument and one well-formed one, so the line can only come from the bad
  // one. An empty string is not treated like null: it fails the slash rule, and the two spaces in
  // its line surround the empty name.
  const struct {
    const char* dir;
    const char* keys_dir;
    const char* line;
  } cases[] = {
      {nullptr, "/k/", "authenticity check: no directory given."},
      {"/d/", nullptr, "authenticity check: no keys directory given."},
      {"/d", "/k/", "authenticity check: directory /d does not end in /."},
      {"", "/k/", "authenticity check: directory  does not end in /."},
      {"/d/", "/k", "authenticity check: keys directory /k does not end in /."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    LogCapture log;
    EXPECT_FALSE(verify_ostrel_vendor_wifi_config_authenticity(c.dir, c.keys_dir, 0));
    // Comparing the whole list also proves that nothing else is logged after the bad argument.
    EXPECT_EQ(log.lines(), std::vector<std::string>{test_support::error_line(c.line)});
  }
}

}  // namespace
