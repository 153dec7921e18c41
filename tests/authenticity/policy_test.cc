// The policy of a trusted-keys directory (signatures from k of n distinct
// keys, the device class a set is made for, the policy file itself) and the
// recorded sizes of the listed files. Each case is checked by the
// authenticity check and by opening the set: the same lines, and the
// reason and entry that failed.

#include <fcntl.h>
#include <limits.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "descriptor_checked_test.h"
#include "fixtures.h"
#include "ostrel_wifi_firmware_config.h"
#include "signed_set.h"

namespace {

using test_support::error_line;
using test_support::LogCapture;
using test_support::other_key;
using test_support::second_key;
using test_support::Signature;
using test_support::signature_by;
using test_support::SignedSet;
using test_support::TestKey;
using test_support::third_key;
using test_support::trusted_key;
using test_support::write_file;
using Lines = std::vector<std::string>;

// Builds signed sets in which one thing at a time is varied (signers, policy file, compatible,
// recorded sizes) and compares the verdict, the failing entry and the exact log lines. Helpers
// write the set, the trusted keys and the signatures; a case then adds its policy or removes
// files, and expect_outcome() runs both the check and the opening on the same directory. Expected
// lines carry placeholders that are filled in once the set's paths are known. Several cases hold
// more than one defect at once, which pins down the order of the checks: policy and signatures,
// then compatible, version, sizes and files.
constexpr char kCompatible[] = "acme-router-v2";

// Adds only the prefix; placeholders such as {S} or {L} stay in the text until expand() fills them
// in for a given set.
std::string line(const std::string& message) {
  return error_line("authenticity check: " + message);
}

// The set of SignedSet::write_signed(), made for compatible when given,
// with trusted_key(), second_key() and third_key() trusted. Returns the
// config-info bytes; sign them with signed_by().
std::string write_set(SignedSet& s, const std::optional<std::string>& compatible = kCompatible) {
  // The order of the entries fixes the file_index seen in the outcomes: a.bin is 0 and sub/b.bin
  // is 1. Version 5 equals the default min_version of a Case.
  const std::string bytes =
      s.write_info(5, {s.add_file("a.bin", "alpha"), s.add_file("sub/b.bin", "beta")}, compatible);
  // Three distinct keys are trusted, which is the 3 in "a decimal from 1 to 3" in the expected
  // lines.
  s.trust(trusted_key());
  s.trust(second_key(), "second.pem");
  s.trust(third_key(), "third.pem");
  return bytes;
}

void signed_by(SignedSet& s, const std::vector<const TestKey*>& signers,
               const std::optional<std::string>& compatible = kCompatible) {
  const std::string bytes = write_set(s, compatible);
  std::vector<Signature> signatures;
  // Keeps the order and any repetition of signers, so a key listed twice gives a signature file
  // with two signatures by that key.
  for (const TestKey* key : signers) signatures.push_back(signature_by(*key, bytes));
  s.write_signatures(signatures);
}

// The set of write_set(), no compatible, signed by trusted_key(), with the
// recorded sizes of a.bin and sub/b.bin ("alpha", "beta") as given.
void sized(SignedSet& s, std::optional<uint64_t> a_size, std::optional<uint64_t> b_size = 4) {
  test_support::SignedEntry a = s.add_file("a.bin", "alpha"), b = s.add_file("sub/b.bin", "beta");
  // The sizes are replaced before the config info is encoded and signed. The signature therefore
  // covers the wrong or missing size and verifies, which leaves the size rules as the only thing
  // that can refuse the set.
  a.size = a_size;
  b.size = b_size;
  const std::string bytes = s.write_info(5, {a, b});
  s.write_signatures({signature_by(trusted_key(), bytes)});
  s.trust(trusted_key());
}

Signature flipped(Signature signature) {
  // Changes one bit and leaves the length and the key id alone, so the signature is matched to its
  // key and then fails to verify. The parameter is a copy; the caller's signature is unchanged.
  signature.signature[7] ^= 0x20;
  return signature;
}

// The debug lines of the set's two files, both checked.
const Lines kBothChecked = {"{CHECKED:a.bin}", "{CHECKED:sub/b.bin}"};

std::string expand(const SignedSet& s, const std::string& text) {
  static constexpr char kChecked[] = "{CHECKED:";
  // Only a text that starts with the marker is turned into a digests line, and it is taken as a
  // whole; any other text goes to the set's own expand().
  if (text.rfind(kChecked, 0) == 0) {
    // sizeof counts the terminating NUL, so it is 10 for the 9 characters of the marker. For
    // "{CHECKED:a.bin}", 15 characters, this takes 15 - 10 = 5 characters from position 9:
    // "a.bin". The extra one accounts for the closing brace.
    return test_support::digests_line(
        s.dir() + text.substr(sizeof kChecked - 1, text.size() - sizeof kChecked));
  }
  return s.expand(text);
}

// What the check answers: its reason, and the listed entry that failed.
struct Outcome {
  int reason;
  // SIZE_MAX where no single entry is to blame, as for a bad policy or signature.
  size_t file_index;
};
constexpr Outcome kAuthentic = {OSTREL_WIFI_CHECK_OK, SIZE_MAX};
// With OSTREL_WIFI_CHECK_OK this equals kAuthentic, which lets the policy file table pass its
// reason through without a special case.
constexpr Outcome refused(int reason, size_t file_index = SIZE_MAX) { return {reason, file_index}; }

// Checks the set both ways, expecting outcome and lines (with the
// placeholders of expand).
void expect_outcome(const SignedSet& set, uint32_t min_version, const Outcome& outcome,
                    const Lines& lines) {
  // The placeholders are expanded once, after the case has arranged the set, and the same lines
  // are expected from both calls.
  Lines expected;
  for (const std::string& l : lines) expected.push_back(expand(set, l));
  const bool authentic = outcome.reason == OSTREL_WIFI_CHECK_OK;
  {
    // The scope ends this capture before the opening starts its own; otherwise the two calls'
    // lines could not be told apart.
    LogCapture log;
    EXPECT_EQ(verify_ostrel_vendor_wifi_config_authenticity(set.dir().c_str(),
                                                            set.keys_dir().c_str(), min_version),
              authentic);
    EXPECT_EQ(log.lines(), expected);
  }
  LogCapture log;
  // file_index starts at 0, not SIZE_MAX, so a success that left the field unwritten would be
  // noticed below.
  ostrel_wifi_check_failure failure = {-1, 0};
  const ostrel_wifi::ConfigSet opened(open_ostrel_vendor_wifi_config_set(
      set.dir().c_str(), set.keys_dir().c_str(), min_version, &failure));
  EXPECT_EQ(log.lines(), expected);
  EXPECT_EQ(static_cast<bool>(opened), authentic);
  EXPECT_EQ(failure.reason, outcome.reason);
  EXPECT_EQ(failure.file_index, outcome.file_index);
}

struct Case {
  const char* what;
  std::function<void(SignedSet&)> arrange;
  Outcome outcome;
  Lines lines;  // with the placeholders of expand
  // The sets are version 5, so the default is the lowest floor that still tests equality; a case
  // passes 6 to make its set too old.
  uint32_t min_version = 5;
};

// The table copies kBothChecked while globals are initialised, so that constant must stay defined
// above it. The arranging functions run later, each on a new SignedSet, and may therefore use the
// key helpers and the set's paths freely.
const Case kCases[] = {
    // ---- k of n, counted by key
    {"2 of 3: two valid signatures",
     [](SignedSet& s) {
       signed_by(s, {&trusted_key(), &second_key()});
       s.write_policy("threshold=2\n");
     },
     kAuthentic, kBothChecked},
    {"2 of 3: three valid signatures",
     [](SignedSet& s) {
       // Signed in the reverse of the order in which the keys were trusted: the count does not
       // depend on the order in the signature file.
       signed_by(s, {&third_key(), &second_key(), &trusted_key()});
       s.write_policy("threshold=2\n");
     },
     kAuthentic, kBothChecked},
    {"2 of 3: one valid signature and one that does not verify",
     [](SignedSet& s) {
       const std::string bytes = write_set(s);
       // The count comes first in the expected line and the signature that failed is named after
       // it, so that the reader learns why 2 was not reached.
       s.write_signatures(
           {signature_by(trusted_key(), bytes), flipped(signature_by(second_key(), bytes))});
       s.write_policy("threshold=2\n");
     },
     refused(OSTREL_WIFI_CHECK_THRESHOLD_NOT_MET),
     {line("signature file {S}: signatures by 1 distinct trusted key verify, 2 required; "
           "signature by key {ID2} does not verify.")}},
    {"2 of 3: two valid signatures and one that does not verify",
     [](SignedSet& s) {
       const std::string bytes = write_set(s);
       // The bad signature comes first, yet the two after it are still counted. Once the threshold
       // is met, it leaves no line in the log.
       s.write_signatures({flipped(signature_by(third_key(), bytes)),
                           signature_by(trusted_key(), bytes), signature_by(second_key(), bytes)});
       s.write_policy("threshold=2\n");
     },
     kAuthentic, kBothChecked},
    {"2 of 3: one valid signature and one of 63 bytes",
     [](SignedSet& s) {
       const std::string bytes = write_set(s);
       Signature cut = signature_by(third_key(), bytes);
       // Takes the 64-byte signature to 63. A wrong length is reported as such, apart from a
       // signature that does not verify, and does not stop the count.
       cut.signature.pop_back();
       s.write_signatures({cut, signature_by(trusted_key(), bytes)});
       s.write_policy("threshold=2\n");
     },
     refused(OSTREL_WIFI_CHECK_THRESHOLD_NOT_MET),
     {line("signature file {S}: signatures by 1 distinct trusted key verify, 2 required; "
           "signature by key {ID3} is 63 bytes, not 64.")}},
    {"2 of 3: the same key's valid signature twice",
     [](SignedSet& s) {
       // A repeated key id makes the signature file itself invalid, so the reason is not an unmet
       // threshold, although only one key signed.
       signed_by(s, {&trusted_key(), &trusted_key()});
       s.write_policy("threshold=2\n");
     },
     refused(OSTREL_WIFI_CHECK_SIGNATURE_INVALID),
     {line("signature file {S} holds two signatures by key {ID}.")}},
    {"2 of 3: one key in two .pem files, signing once",
     [](SignedSet& s) {
       signed_by(s, {&trusted_key()});
       // Four files now hold three distinct keys. The copy adds nothing to the count of
       // signatures, because keys are counted and not files.
       s.trust(trusted_key(), "vendor-copy.pem");
       s.write_policy("threshold=2\n");
     },
     refused(OSTREL_WIFI_CHECK_THRESHOLD_NOT_MET),
     {line("signature file {S}: signatures by 1 distinct trusted key verify, 2 required.")}},
    {"2 of 2 files that hold one key: the threshold is above the distinct keys",
     [](SignedSet& s) {
       signed_by(s, {&trusted_key()});
       // With these two gone, two files remain that hold the same key, so the highest threshold
       // allowed is 1 and a policy of 2 is invalid before signatures are counted.
       unlink((s.keys_dir() + "second.pem").c_str());
       unlink((s.keys_dir() + "third.pem").c_str());
       s.trust(trusted_key(), "vendor-copy.pem");
       s.write_policy("threshold=2\n");
     },
     refused(OSTREL_WIFI_CHECK_POLICY_INVALID),
     {line("policy file {L} line 1: threshold \"2\" is not a decimal from 1 to 1, the number of "
           "distinct trusted keys.")}},
    {"2 of 3: a valid signature by a key that is not trusted does not count",
     [](SignedSet& s) {
       // The signature by the untrusted key is passed over without a word in the log: unlike a
       // failed signature by a trusted key, it adds no explanation to the line.
       signed_by(s, {&other_key(), &trusted_key()});
       s.write_policy("threshold=2\n");
     },
     refused(OSTREL_WIFI_CHECK_THRESHOLD_NOT_MET),
     {line("signature file {S}: signatures by 1 distinct trusted key verify, 2 required.")}},
    {"2 of 3: no signature by a trusted key",
     [](SignedSet& s) {
       // With a threshold above 1, no trusted signature at all is still a threshold not met,
       // counted as 0. With the default threshold the same file gives the "no signature" line and
       // another reason, as a later case shows.
       signed_by(s, {&other_key()});
       s.write_policy("threshold=2\n");
     },
     refused(OSTREL_WIFI_CHECK_THRESHOLD_NOT_MET),
     {line("signature file {S}: signatures by 0 distinct trusted keys verify, 2 required.")}},
    {"3 of 3: two valid signatures",
     [](SignedSet& s) {
       signed_by(s, {&trusted_key(), &third_key()});
       s.write_policy("threshold=3\n");
     },
     refused(OSTREL_WIFI_CHECK_THRESHOLD_NOT_MET),
     {line("signature file {S}: signatures by 2 distinct trusted keys verify, 3 required.")}},
    {"1 of 3 without a policy file: one valid signature",
     [](SignedSet& s) { signed_by(s, {&third_key()}); }, kAuthentic, kBothChecked},

    // ---- the device class
    {"the policy's compatible, byte for byte",
     [](SignedSet& s) {
       signed_by(s, {&trusted_key()});
       s.write_policy("compatible=acme-router-v2\n");
     },
     kAuthentic, kBothChecked},
    {"a compatible that differs by one byte",
     [](SignedSet& s) {
       signed_by(s, {&trusted_key()}, "acme-router-v3");
       s.write_policy("compatible=acme-router-v2\n");
     },
     refused(OSTREL_WIFI_CHECK_INCOMPATIBLE),
     {line("config info file {P} names compatible acme-router-v3; the policy file {L} requires "
           "acme-router-v2.")}},
    {"a compatible one byte longer",
     [](SignedSet& s) {
       // The required name is a prefix of this one, so comparing only the policy's length would
       // accept it.
       signed_by(s, {&trusted_key()}, "acme-router-v2x");
       s.write_policy("compatible=acme-router-v2\n");
     },
     refused(OSTREL_WIFI_CHECK_INCOMPATIBLE),
     {line("config info file {P} names compatible acme-router-v2x; the policy file {L} requires "
           "acme-router-v2.")}},
    {"a compatible in other case",
     [](SignedSet& s) {
       signed_by(s, {&trusted_key()}, "ACME-router-v2");
       s.write_policy("compatible=acme-router-v2\n");
     },
     refused(OSTREL_WIFI_CHECK_INCOMPATIBLE),
     {line("config info file {P} names compatible ACME-router-v2; the policy file {L} requires "
           "acme-router-v2.")}},
    {"a set without a compatible where the policy names one",
     [](SignedSet& s) {
       // A missing compatible is not a wildcard: once the policy names one, the set must name it
       // too.
       signed_by(s, {&trusted_key()}, std::nullopt);
       s.write_policy("compatible=acme-router-v2\n");
     },
     refused(OSTREL_WIFI_CHECK_INCOMPATIBLE),
     {line("config info file {P} names no compatible; the policy file {L} requires "
           "acme-router-v2.")}},
    {"a set with a compatible where there is no policy file",
     [](SignedSet& s) { signed_by(s, {&trusted_key()}, "any-device"); }, kAuthentic, kBothChecked},
    {"a set with a compatible where the policy names none",
     [](SignedSet& s) {
       // Without a compatible line in the policy, the set's own is not compared with anything,
       // even though a policy file exists.
       signed_by(s, {&trusted_key(), &second_key()}, "any-device");
       s.write_policy("threshold=2\n");
     },
     kAuthentic, kBothChecked},
    {"the signature is named before the compatible",
     [](SignedSet& s) {
       // Both the signer and the compatible are wrong. Only the signature is reported, since the
       // contents of a set count for nothing until its signature holds.
       signed_by(s, {&other_key()}, "acme-router-v3");
       s.write_policy("compatible=acme-router-v2\n");
     },
     refused(OSTREL_WIFI_CHECK_SIGNATURE_INVALID),
     {line("no signature in {S} is by a trusted key.")}},
    {"the compatible is named before an old version and before any listed file",
     [](SignedSet& s) {
       // Three defects at once: the compatible, version 5 against a floor of 6, and a missing
       // a.bin. Only the first of them may be reported.
       signed_by(s, {&trusted_key()}, "acme-router-v3");
       s.write_policy("compatible=acme-router-v2\n");
       unlink((s.dir() + "a.bin").c_str());
     },
     refused(OSTREL_WIFI_CHECK_INCOMPATIBLE),
     {line("config info file {P} names compatible acme-router-v3; the policy file {L} requires "
           "acme-router-v2.")},
     6},
    {"both rules at once",
     [](SignedSet& s) {
       signed_by(s, {&third_key(), &second_key()});
       s.write_policy("compatible=acme-router-v2\nthreshold=2\n");
     },
     kAuthentic, kBothChecked},

    // ---- the recorded sizes
    {"every size as recorded", [](SignedSet& s) { sized(s, 5); }, kAuthentic, kBothChecked},
    {"a file one byte larger than recorded is refused unhashed",
     [](SignedSet& s) { sized(s, 4); },
     refused(OSTREL_WIFI_CHECK_SIZE_MISMATCH, 0),
     {line("size of {D}a.bin is 5 bytes, expected 4.")}},
    {"a file one byte smaller than recorded is refused unhashed",
     [](SignedSet& s) { sized(s, 6); },
     refused(OSTREL_WIFI_CHECK_SIZE_MISMATCH, 0),
     {line("size of {D}a.bin is 5 bytes, expected 6.")}},
    {"a file without a recorded size, as sets packed before sizes were",
     [](SignedSet& s) { sized(s, 5, std::nullopt); },
     refused(OSTREL_WIFI_CHECK_SIZE_MISMATCH, 1),
     {line("no size recorded for {D}sub/b.bin: re-pack the set, which records every file's "
           "size.")}},
    {"a missing size is found before any listed file is opened",
     [](SignedSet& s) {
       // a.bin comes first in the list and is gone, yet entry 1 is blamed: all recorded sizes are
       // looked at before the first file is opened.
       sized(s, 5, std::nullopt);
       unlink((s.dir() + "a.bin").c_str());
     },
     refused(OSTREL_WIFI_CHECK_SIZE_MISMATCH, 1),
     {line("no size recorded for {D}sub/b.bin: re-pack the set, which records every file's "
           "size.")}},
    {"the signature is named before a missing size",
     [](SignedSet& s) {
       // The size of a.bin is missing as well as the signature file. UNSIGNED wins, as sizes are
       // read only from signed bytes.
       sized(s, std::nullopt);
       unlink(s.signature_path().c_str());
     },
     refused(OSTREL_WIFI_CHECK_UNSIGNED),
     {line("signature file {S} read error: No such file or directory.")}},

    // ---- the policy file
    {"an empty policy file: the defaults",
     [](SignedSet& s) {
       signed_by(s, {&trusted_key()}, std::nullopt);
       s.write_policy("");
     },
     kAuthentic, kBothChecked},
    {"a policy file of comments only: the defaults",
     [](SignedSet& s) {
       // Either line would refuse this set if it were read as a setting: it has one signature and
       // no compatible.
       signed_by(s, {&trusted_key()}, std::nullopt);
       s.write_policy("# threshold=3\n#compatible=other\n");
     },
     kAuthentic, kBothChecked},
    {"an unknown key",
     [](SignedSet& s) {
       signed_by(s, {&trusted_key()});
       s.write_policy("# the device's policy\nmin_version=3\n");
     },
     refused(OSTREL_WIFI_CHECK_POLICY_INVALID),
     {line("policy file {L} line 2: not compatible=STR or threshold=K.")}},
    {"threshold=0",
     [](SignedSet& s) {
       signed_by(s, {&trusted_key()});
       s.write_policy("threshold=0\n");
     },
     refused(OSTREL_WIFI_CHECK_POLICY_INVALID),
     {line("policy file {L} line 1: threshold \"0\" is not a decimal from 1 to 3, the number of "
           "distinct trusted keys.")}},
    {"threshold=4 with 3 keys",
     [](SignedSet& s) {
       // All three keys sign, so the refusal comes from the range of the threshold and not from
       // too few signatures.
       signed_by(s, {&trusted_key(), &second_key(), &third_key()});
       s.write_policy("threshold=4\n");
     },
     refused(OSTREL_WIFI_CHECK_POLICY_INVALID),
     {line("policy file {L} line 1: threshold \"4\" is not a decimal from 1 to 3, the number of "
           "distinct trusted keys.")}},
    {"a duplicate line",
     [](SignedSet& s) {
       // The second line agrees with the first and is refused all the same; a repeated setting is
       // never merged.
       signed_by(s, {&trusted_key(), &second_key()});
       s.write_policy("threshold=2\nthreshold=2\n");
     },
     refused(OSTREL_WIFI_CHECK_POLICY_INVALID),
     {line("policy file {L} line 2: threshold set a second time.")}},
    {"a policy file that is a FIFO",
     [](SignedSet& s) {
       signed_by(s, {&trusted_key()});
       // A plain blocking open of a FIFO for reading waits for a writer, and there is none here.
       // The check has to come back with an error instead of hanging.
       mkfifo(s.policy_path().c_str(), 0600);
     },
     refused(OSTREL_WIFI_CHECK_POLICY_INVALID),
     {line("policy file {L} read error: Invalid argument.")}},
    {"a policy file that is a directory",
     [](SignedSet& s) {
       signed_by(s, {&trusted_key()});
       mkdir(s.policy_path().c_str(), 0700);
     },
     refused(OSTREL_WIFI_CHECK_POLICY_INVALID),
     {line("policy file {L} read error: Is a directory.")}},
    {"a policy file that is a symbolic link to a valid one",
     [](SignedSet& s) {
       signed_by(s, {&trusted_key()});
       // The target is a policy this set would satisfy, so the refusal can only come from the
       // link. The link is relative and resolves inside the keys directory.
       write_file(s.keys_dir() + "policy.txt", "threshold=1\n");
       symlink("policy.txt", s.policy_path().c_str());
     },
     refused(OSTREL_WIFI_CHECK_POLICY_INVALID),
     {line("policy file {L} read error: Too many levels of symbolic links.")}},
    {"a policy file that is a dangling symbolic link",
     [](SignedSet& s) {
       signed_by(s, {&trusted_key()});
       // The error is the one for a link, not "No such file". That matters because an absent
       // policy file means the defaults, and a dangling link must not be taken for one.
       symlink("absent", s.policy_path().c_str());
     },
     refused(OSTREL_WIFI_CHECK_POLICY_INVALID),
     {line("policy file {L} read error: Too many levels of symbolic links.")}},
    {"a policy file of kMaxPolicyFileSize bytes",
     [](SignedSet& s) {
       signed_by(s, {&trusted_key(), &second_key()});
       const std::string setting = "threshold=2\n";
       // The setting takes 12 bytes, "#" and the final newline 2 more, and the filler the rest, so
       // the file is exactly kMaxPolicyFileSize bytes. The threshold still has to be found in it.
       s.write_policy(setting + "#" + std::string(kMaxPolicyFileSize - setting.size() - 2, 'x') +
                      "\n");
     },
     kAuthentic, kBothChecked},
    {"a policy file one byte larger",
     [](SignedSet& s) {
       signed_by(s, {&trusted_key(), &second_key()});
       // One "#", kMaxPolicyFileSize - 1 filler bytes and a newline make one byte too many. The
       // content is a mere comment, so the size alone is refused.
       s.write_policy("#" + std::string(kMaxPolicyFileSize - 1, 'x') + "\n");
     },
     refused(OSTREL_WIFI_CHECK_POLICY_INVALID),
     {line("policy file {L} read error: File too large.")}},
    {"a bad policy ends the check before any listed file is opened",
     [](SignedSet& s) {
       signed_by(s, {&trusted_key()});
       // If files were opened first, the missing a.bin would be reported in place of the policy.
       unlink((s.dir() + "a.bin").c_str());
       s.write_policy("threshold=x\n");
     },
     refused(OSTREL_WIFI_CHECK_POLICY_INVALID),
     {line("policy file {L} line 1: threshold \"x\" is not a decimal from 1 to 3, the number of "
           "distinct trusted keys.")}},
};

class PolicyTest : public test_support::DescriptorCheckedTest {};

TEST_F(PolicyTest, EachCaseGivesItsVerdictAndItsLines) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // A new set for each case, so that no key, policy or removed file carries over to the next.
    SignedSet set;
    c.arrange(set);
    expect_outcome(set, c.min_version, c.outcome, c.lines);
  }
}

// The policy file's grammar, each line against the same set: three trusted
// keys, two of them signing, compatible "acme-router-v2" unless the case
// says otherwise.
struct PolicyFileCase {
  // The exact bytes of the file, with or without a final newline; some hold a carriage return or a
  // NUL.
  std::string text;
  int reason;
  std::string line;  // after "authenticity check: ", with the placeholders of
                     // SignedSet::expand; none when empty
  std::optional<std::string> compatible = kCompatible;
};

constexpr int kOk = OSTREL_WIFI_CHECK_OK;
constexpr int kInvalid = OSTREL_WIFI_CHECK_POLICY_INVALID;

// The line for a threshold value that is refused, which it names.
std::string bad_threshold(const std::string& value) {
  return "policy file {L} line 1: threshold \"" + value +
         "\" is not a decimal from 1 to 3, the number of distinct trusted keys.";
}
// Stands for an empty value, one of 129 bytes, and values with a tab, 0x7f, NUL or carriage
// return. The value is not quoted in the line, unlike a bad threshold.
const std::string kBadCompatible =
    "policy file {L} line 1: compatible is not 1 to 128 bytes without control bytes.";
// The name must start the line, be in lower case and be followed directly by "=". A leading space
// or a space before "=" makes the line no setting at all.
const std::string kNotASetting = "policy file {L} line 1: not compatible=STR or threshold=K.";

const PolicyFileCase kPolicyFileCases[] = {
    {"", kOk, ""},
    {"\n\n", kOk, ""},
    {" \t\n", kOk, ""},
    {"# a comment\n", kOk, ""},
    {"#threshold=3", kOk, ""},
    {"threshold=2", kOk, ""},
    {"threshold=2\n", kOk, ""},
    {"threshold=1\n", kOk, ""},
    {"threshold=3\n", OSTREL_WIFI_CHECK_THRESHOLD_NOT_MET,
     "signature file {S}: signatures by 2 distinct trusted keys verify, 3 required."},
    {"compatible=acme-router-v2\nthreshold=2\n", kOk, ""},
    {"threshold=2\ncompatible=acme-router-v2", kOk, ""},
    {"# device policy\n\nthreshold=2\n \n# end\ncompatible=acme-router-v2\n", kOk, ""},
    {"compatible=acme-router-v3\n", OSTREL_WIFI_CHECK_INCOMPATIBLE,
     "config info file {P} names compatible acme-router-v2; the policy file {L} requires "
     "acme-router-v3."},
    {"compatible=" + std::string(128, 'a') + "\n", kOk, "", std::string(128, 'a')},
    {"compatible=" + std::string(129, 'a') + "\n", kInvalid, kBadCompatible, std::string(129, 'a')},
    {"compatible=\n", kInvalid, kBadCompatible},
    {"compatible=acme\trouter\n", kInvalid, kBadCompatible},
    {"compatible=acme\x7frouter\n", kInvalid, kBadCompatible},
    {std::string("compatible=acme\0router\n", 23), kInvalid, kBadCompatible},
    {"compatible=acme-router-v2\r\n", kInvalid, kBadCompatible},
    {"compatible=caf\xc3\xa9 router\n", kOk, "", "caf\xc3\xa9 router"},
    {"compatible=a=b\n", kOk, "", "a=b"},
    {"threshold=0\n", kInvalid, bad_threshold("0")},
    {"threshold=4\n", kInvalid, bad_threshold("4")},
    {"threshold=02\n", kInvalid, bad_threshold("02")},
    {"threshold=+2\n", kInvalid, bad_threshold("+2")},
    {"threshold=-1\n", kInvalid, bad_threshold("-1")},
    {"threshold=\n", kInvalid, bad_threshold("")},
    {"threshold=2 \n", kInvalid, bad_threshold("2 ")},
    {"threshold=2\r\n", kInvalid, bad_threshold("2\r")},
    {"threshold=2x\n", kInvalid, bad_threshold("2x")},
    {"threshold=18446744073709551618\n", kInvalid, bad_threshold("18446744073709551618")},
    {"threshold = 2\n", kInvalid, kNotASetting},
    {" threshold=2\n", kInvalid, kNotASetting},
    {" # an indented comment\n", kInvalid, kNotASetting},
    {"Threshold=2\n", kInvalid, kNotASetting},
    {"threshold\n", kInvalid, kNotASetting},
    {"=2\n", kInvalid, kNotASetting},
    {"# one\n\nunknown=1\n", kInvalid,
     "policy file {L} line 3: not compatible=STR or threshold=K."},
    {"threshold=2\nbogus\nthreshold=9\n", kInvalid,
     "policy file {L} line 2: not compatible=STR or threshold=K."},
    {"threshold=2\nthreshold=2\n", kInvalid,
     "policy file {L} line 2: threshold set a second time."},
    {"compatible=acme-router-v2\n# again\ncompatible=acme-router-v2\n", kInvalid,
     "policy file {L} line 3: compatible set a second time."},
};

TEST_F(PolicyTest, PolicyFileLines) {
  for (const PolicyFileCase& c : kPolicyFileCases) {
    SCOPED_TRACE("policy: \"" + c.text + "\"");
    SignedSet set;
    // Two of the three trusted keys sign, so thresholds 1 and 2 pass while 3 is valid but not met.
    signed_by(set, {&trusted_key(), &second_key()}, c.compatible);
    set.write_policy(c.text);
    // An accepted policy is expected to log both files' digests; a refused one exactly one line
    // and no file index.
    expect_outcome(set, 5, refused(c.reason), c.reason == kOk ? kBothChecked : Lines{line(c.line)});
  }
}

// An opened set keeps every file: recorded sizes that add up to more than
// kMaxConfigSetSize refuse it before any listed file is opened (here none
// even exists). The check alone keeps nothing and finds the size of the
// first file wrong.
// The bounds of the sizes recorded for a signed set, checked before any
// file is opened: kMaxConfigSetSize for an opened set, kMaxStreamedSetSize
// for the check. crossing is the entry that takes the set past the bound,
// or -1 where it fits (and the check goes on to open the first file).
TEST_F(PolicyTest, RecordedSizesPastTheBoundRefuseASetUnopened) {
  // Used only for the check: every case here is too large to be opened, so opened_crossing is
  // always a real index.
  constexpr int kFits = -1;
  const struct {
    const char* what;
    // Sizes as recorded, not those of the files. The pair 2 and UINT64_MAX sums to 1 in 64 bits,
    // so a plain addition would find it small; both calls must refuse it at entry 1. In the first
    // case the sum is kMaxConfigSetSize - 3 + 4, one past the bound.
    uint64_t a_size, b_size;
    int opened_crossing, streamed_crossing;
  } cases[] = {
      {"the second size takes the sum past the bound", kMaxConfigSetSize - 3, 4, 1, kFits},
      {"the first alone is past it", kMaxConfigSetSize + 1, 0, 0, kFits},
      {"a sum that would wrap around", 2, UINT64_MAX, 1, 1},
      {"exactly the streamed bound", kMaxStreamedSetSize - 5, 5, 0, kFits},
      {"one past the streamed bound", kMaxStreamedSetSize - 5, 6, 0, 1},
      {"the first alone is past the streamed bound", kMaxStreamedSetSize + 1, 0, 0, 0},
  };
  // Both bounds give the same line; only the number and the name of the crossing entry differ.
  const auto too_large = [](const SignedSet& set, size_t bound, int crossing) {
    const std::string name = crossing == 0 ? "a.bin" : "sub/b.bin";
    return Lines{set.expand(line("config set in {D} holds more than " + std::to_string(bound) +
                                 " bytes: {D}" + name + " refused."))};
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SignedSet set;
    sized(set, c.a_size, c.b_size);
    // With the files gone, any attempt to open one shows up in the log as a different line.
    unlink((set.dir() + "a.bin").c_str());
    unlink((set.dir() + "sub/b.bin").c_str());
    {
      LogCapture log;
      EXPECT_FALSE(verify_ostrel_vendor_wifi_config_authenticity(set.dir().c_str(),
                                                                 set.keys_dir().c_str(), 5));
      // Where the sizes fit, failing to open a.bin is the proof that the bound was passed and the
      // check moved on to the files.
      EXPECT_EQ(log.lines(),
                c.streamed_crossing == kFits
                    ? Lines{set.expand(line("cannot open {D}a.bin: No such file or directory."))}
                    : too_large(set, kMaxStreamedSetSize, c.streamed_crossing));
    }
    LogCapture log;
    ostrel_wifi_check_failure failure;
    EXPECT_EQ(
        open_ostrel_vendor_wifi_config_set(set.dir().c_str(), set.keys_dir().c_str(), 5, &failure),
        nullptr);
    EXPECT_EQ(failure.reason, OSTREL_WIFI_CHECK_TOO_LARGE);
    // The cast is exact because opened_crossing is 0 or 1 in every case; kFits would turn into
    // SIZE_MAX.
    EXPECT_EQ(failure.file_index, static_cast<size_t>(c.opened_crossing));
    EXPECT_EQ(log.lines(), too_large(set, kMaxConfigSetSize, c.opened_crossing));
  }
}

// A file that grows while it is read (a writer appends once the check has
// read its first block, after the size was found as recorded) is refused:
// no more than its recorded size and one byte is read.
TEST_F(PolicyTest, AFileThatGrowsWhileItIsReadIsRefused) {
  for (const bool open : {false, true}) {
    SCOPED_TRACE(open ? "opening the set" : "the check");
    SignedSet set;
    // 8 << 20 is 8388608 bytes, which takes many reads, so the writer has time to append between
    // the first read and the end of the file.
    const std::string content(8 << 20, 'g');
    test_support::SignedEntry big = set.add_file("big.bin", content);
    const std::string bytes = set.write_info(5, {big});
    set.write_signatures({signature_by(trusted_key(), bytes)});
    set.trust(trusted_key());
    const std::string path = set.dir() + "big.bin";

    const int watch = inotify_init1(IN_CLOEXEC);
    ASSERT_NE(watch, -1);
    // The watch is added after the set has been built and before the check begins. Events are
    // reported only from this point on, so reads made while building the set cannot set off the
    // writer too early.
    ASSERT_NE(inotify_add_watch(watch, path.c_str(), IN_ACCESS), -1);
    std::thread writer([&] {
      // Room for one event with the longest possible name, the size at which a read of an inotify
      // descriptor is sure to succeed for a single event.
      char event[sizeof(struct inotify_event) + NAME_MAX + 1];
      if (read(watch, event, sizeof event) > 0) {
        // The "::" is needed: the loop variable named open hides the function here.
        const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        EXPECT_EQ(write(fd, "more", 4), 4);
        close(fd);
      }
    });
    LogCapture log;
    ostrel_wifi_check_failure failure = {-1, 0};
    // Both branches come down to a bool. The opened set is a temporary, gone at the end of the
    // statement.
    const bool accepted =
        open ? ostrel_wifi::ConfigSet(open_ostrel_vendor_wifi_config_set(
                                          set.dir().c_str(), set.keys_dir().c_str(), 5, &failure))
                   .
                   operator bool()
             : verify_ostrel_vendor_wifi_config_authenticity(set.dir().c_str(),
                                                             set.keys_dir().c_str(), 5);
    // The thread uses watch and path, so it must end before either goes away. It waits for the
    // first access to the file, which means that a check that never read big.bin would leave this
    // join waiting.
    writer.join();
    close(watch);
    EXPECT_FALSE(accepted);
    // The size in the line is the recorded 8388608, not the 8388612 bytes the file has after the
    // append.
    EXPECT_EQ(log.lines(),
              Lines{line(path + " grew past its recorded size of " +
                         std::to_string(content.size()) + " bytes while it was read.")});
    // Only the opening call receives failure; after the plain check it still holds its starting
    // values.
    if (open) {
      EXPECT_EQ(failure.reason, OSTREL_WIFI_CHECK_SIZE_MISMATCH);
      EXPECT_EQ(failure.file_index, 0u);
    }
  }
}

// The verdict of each entry when a size is missing (found before any file
// is opened) or differs.
TEST_F(PolicyTest, SizeVerdictsOfEachEntry) {
  const struct {
    const char* what;
    std::optional<uint64_t> a_size, b_size;
    // One verdict for each entry, in the order of the list, including the entries that were never
    // reached.
    std::vector<ostrel_wifi::FileVerdict> verdicts;
  } cases[] = {
      {"as recorded", 5, 4, {ostrel_wifi::FileVerdict::kIntact, ostrel_wifi::FileVerdict::kIntact}},
      {"no size for the second",
       5,
       std::nullopt,
       {ostrel_wifi::FileVerdict::kNotChecked, ostrel_wifi::FileVerdict::kRefused}},
      {"the first's size differs",
       3,
       4,
       {ostrel_wifi::FileVerdict::kMismatch, ostrel_wifi::FileVerdict::kNotChecked}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SignedSet set;
    sized(set, c.a_size, c.b_size);
    std::vector<ostrel_wifi::FileVerdict> verdicts;
    LogCapture log;
    // The return value is left aside: the accepted and the refused sets are told apart by what the
    // callback receives.
    verify_config_set_authenticity(
        set.dir(), set.keys_dir(), 5,
        [&](const ConfigFile&, const std::string&, ostrel_wifi::FileVerdict v) {
          verdicts.push_back(v);
        },
        nullptr);
    // A missing size refuses entry 1 while entry 0 stays unchecked, because no file has been
    // opened yet. A differing size, 3 recorded for the 5 bytes of "alpha", stops at entry 0 and
    // leaves entry 1 unchecked.
    EXPECT_EQ(verdicts, c.verdicts);
  }
}

// The signature's verdict names the keys whose signatures counted, in the
// signature file's order, the first as key_id; a policy that fails is the
// signature's reason.
TEST_F(PolicyTest, VerdictOfSeveralKeys) {
  SignedSet set;
  const std::string bytes = write_set(set);
  // The first signature does not verify, so the first that counts is the one by third_key(). That
  // makes it key_id, and key_ids holds third then second, although second_key() was trusted
  // earlier.
  set.write_signatures({flipped(signature_by(trusted_key(), bytes)),
                        signature_by(third_key(), bytes), signature_by(second_key(), bytes)});
  set.write_policy("threshold=2\n");
  ostrel_wifi::SignatureVerdict verdict;
  EXPECT_TRUE(verify_config_set_authenticity(set.dir(), set.keys_dir(), 5, nullptr, &verdict));
  EXPECT_EQ(verdict.status, ostrel_wifi::SignatureStatus::kValid);
  EXPECT_EQ(verdict.key_id, third_key().id_hex());
  EXPECT_EQ(verdict.key_ids,
            (std::vector<std::string>{third_key().id_hex(), second_key().id_hex()}));
  EXPECT_EQ(verdict.reason, "");

  set.write_policy("threshold=9\n");
  LogCapture log;
  // The verdict of the successful call is passed in again, so the empty key_id and key_ids below
  // show that the old values are cleared on failure.
  EXPECT_FALSE(verify_config_set_authenticity(set.dir(), set.keys_dir(), 5, nullptr, &verdict));
  EXPECT_EQ(verdict.status, ostrel_wifi::SignatureStatus::kInvalid);
  EXPECT_EQ(verdict.key_id, "");
  EXPECT_EQ(verdict.key_ids, std::vector<std::string>());
  // The reason is the text of the log line without its "authenticity check: " prefix and without
  // the final full stop.
  EXPECT_EQ(verdict.reason,
            "policy file " + set.policy_path() +
                " line 1: threshold \"9\" is not a decimal from 1 to 3, the number of "
                "distinct trusted keys");
  EXPECT_EQ(log.lines().size(), 1u);
}

}  // namespace
