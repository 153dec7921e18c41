// wifi-fw-config cat: the checked bytes of listed files, in the order
// given, or nothing at all.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files.h"
#include "signed_device.h"
#include "signed_set.h"
#include "tool_process.h"

namespace tool_test {
namespace {

namespace fs = std::filesystem;
using test_support::write_file;

// Both names are appended straight to device.ota(), which already ends in a slash. Removing this
// file makes the set unreadable; removing the one below only makes it unsigned, and the two cases
// expect different messages.
constexpr char kInfo[] = "ostrel_wifi_firmware_config_info.pb";
constexpr char kSig[] = "ostrel_wifi_firmware_config_info.pb.sig";

// Every byte value, NULs among them, and more than one read's worth.
std::string binary_board() {
  std::string bytes;
  // As 7 is odd, each run of 256 bytes holds every value once; i / 256 shifts the next run by one,
  // so byte 0 is 0 while byte 256 is 1793 & 0xff = 1. Neighbouring runs therefore differ, and a
  // chunk dropped or swapped at such a boundary shows in the comparison.
  for (size_t i = 0; i < 200000; ++i) bytes += static_cast<char>((i * 7 + i / 256) & 0xff);
  return bytes;
}

const std::string& board() {
  // Built on the first call and kept, so the packed file and the expected output are the same
  // bytes.
  static const std::string bytes = binary_board();
  return bytes;
}

// The OTA set of every case: version 7, three files, signed.
void pack_set(SignedDevice& device) {
  // Later cases rely on these values: --min-version 8 is refused because the version is 7, and
  // "regdb" is overwritten with a text of equal length.
  device.pack_ota(7, {{"board.bin", board()}, {"sub/regdb.bin", "regdb"}, {"wifi.ini", "a=1\n"}});
}

// The tool's arguments "cat" then args, each expanded.
std::vector<std::string> cat_args(const SignedDevice& device,
                                  const std::vector<std::string>& args) {
  std::vector<std::string> all = {"cat"};
  for (const std::string& arg : args) all.push_back(device.expand(arg));
  return all;
}

TEST(CatTest, WritesTheCheckedBytesInTheOrderGiven) {
  SignedDevice device;
  pack_set(device);
  // A name given twice is written twice: "a=1\n", "regdb" and "a=1\n" join to "a=1\nregdba=1\n",
  // with nothing put between the files.
  const struct {
    std::vector<std::string> names;
    std::string out;
  } cases[] = {
      {{"board.bin"}, board()},
      {{"sub/regdb.bin", "board.bin"}, "regdb" + board()},
      {{"wifi.ini", "sub/regdb.bin", "wifi.ini"}, "a=1\nregdba=1\n"},
      {{"--", "wifi.ini"}, "a=1\n"},
  };
  // The same output is expected whether the set is found through a device root or named directly
  // with its keys.
  const std::vector<std::vector<std::string>> sets = {{"--root", "{ROOT}"},
                                                      {"--dir", "{OTA}", "--keys", "{KEYS}"}};
  for (const auto& set : sets) {
    for (const auto& c : cases) {
      SCOPED_TRACE(set[0] + " " + c.names.back());
      std::vector<std::string> args = set;
      // The names go after the set's options because "--" ends option parsing; placed earlier, it
      // would turn --root or --dir into a name.
      args.insert(args.end(), c.names.begin(), c.names.end());
      const Outcome r = run_tool(cat_args(device, args));
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.out, c.out);
      EXPECT_EQ(r.err, "");
    }
  }
}

// Without trusted keys the device's rules are the integrity check, and cat
// writes what that check read.
TEST(CatTest, OnADeviceWithoutKeysWritesTheIntactSet) {
  SignedDevice device;
  pack_set(device);
  // Removed only after packing, so the set is still a signed one. An absent keys directory selects
  // the integrity check, whereas a plain file in its place, in the next test, is refused.
  fs::remove_all(device.keys());
  const Outcome r = run_tool(cat_args(device, {"--root", "{ROOT}", "wifi.ini", "sub/regdb.bin"}));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "a=1\nregdb");
  EXPECT_EQ(r.err, "");
}

// Some cases name the intact, listed board.bin first or alone. Empty output there shows that
// nothing is written before all names are looked up and the whole set, including files not asked
// for, is checked.
TEST(CatTest, WritesNothingUnlessTheSetChecksAndEveryNameIsListed) {
  const struct {
    const char* state;
    std::function<void(const SignedDevice&)> make;
    std::vector<std::string> args;
    std::string err;  // with -q: the tool's own line
  } cases[] = {
      {"a name not listed",
       [](const SignedDevice&) {},
       {"--root", "{ROOT}", "board.bin", "absent.bin"},
       "absent.bin is not listed in {OTA}; nothing written"},
      {"a name spelled otherwise than listed",
       [](const SignedDevice&) {},
       {"--root", "{ROOT}", "./board.bin"},
       "./board.bin is not listed in {OTA}; nothing written"},
      {"a directory of the set, not listed",
       [](const SignedDevice&) {},
       {"--root", "{ROOT}", "sub"},
       "sub is not listed in {OTA}; nothing written"},
      {"a file changed after signing",
       [](const SignedDevice& device) { write_file(device.ota() + "sub/regdb.bin", "forge"); },
       {"--root", "{ROOT}", "board.bin"},
       "the set in {OTA} does not check: sub/regdb.bin does not match its recorded checksum; "
       "nothing written"},
      {"a signature that does not verify",
       [](const SignedDevice& device) {
         // Re-packed unsigned, then the old signature put back beside it.
         const std::string old_signature = test_support::read_file(device.ota() + kSig);
         write_file(device.ota() + "wifi.ini", "a=2\n");
         // Packing again records the checksum of the changed wifi.ini, so the checksums agree and
         // only the old signature can fail. A failed ASSERT here leaves just this lambda, not the
         // test.
         ASSERT_EQ(run_tool({"pack", "--config-version", "7", "--dir", device.ota(), "board.bin",
                             "sub/regdb.bin", "wifi.ini"})
                       .status,
                   0);
         write_file(device.ota() + kSig, old_signature);
       },
       {"--root", "{ROOT}", "wifi.ini"},
       std::string("the set in {OTA} does not check: its signature is invalid: signature by key "
                   "{ID} in {OTA}") +
           kSig + " does not verify; nothing written"},
      {"unsigned",
       [](const SignedDevice& device) { fs::remove(device.ota() + kSig); },
       {"--dir", "{OTA}", "--keys", "{KEYS}", "wifi.ini"},
       "the set in {OTA} does not check: it is not signed; nothing written"},
      {"older than asked for",
       [](const SignedDevice&) {},
       {"--dir", "{OTA}", "--keys", "{KEYS}", "--min-version", "8", "wifi.ini"},
       "the set in {OTA} does not check: its config version 7 is older than accepted; nothing "
       "written"},
      {"a file in place of the keys directory",
       [](const SignedDevice& device) {
         fs::remove_all(device.keys());
         // keys() ends in a slash, which is cut off to name a file where the directory stood; the
         // directory has to be gone first.
         write_file(device.keys().substr(0, device.keys().size() - 1), "");
       },
       {"--root", "{ROOT}", "wifi.ini"},
       "the set in {OTA} does not check: whether there are trusted keys cannot be found out; "
       "nothing written"},
      {"no OTA copy",
       [](const SignedDevice& device) { fs::remove(device.ota() + kInfo); },
       {"--root", "{ROOT}", "wifi.ini"},
       "the set in {OTA} does not check: its config-info file cannot be read; nothing written"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    // A fresh device for each case, since make() damages the set or its keys. The tables hold
    // placeholders such as {OTA} because the paths are known only once this object exists.
    SignedDevice device;
    pack_set(device);
    c.make(device);
    std::vector<std::string> args = cat_args(device, c.args);
    // Goes before "cat", as an option of the tool rather than of the command. It silences the
    // library's lines, so standard error can be compared with one exact line.
    args.insert(args.begin(), "-q");
    const Outcome r = run_tool(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "wifi-fw-config: " + device.expand(c.err) + "\n");
  }
}

// The check's own lines come first, then the tool's.
TEST(CatTest, TheLibrarysLineSaysWhy) {
  SignedDevice device;
  pack_set(device);
  // Taken before the file is overwritten; afterwards the same call gives the new checksum, which
  // the message reports as the actual one.
  const std::string recorded = test_support::sha256sum_of(device.ota() + "sub/regdb.bin");
  write_file(device.ota() + "sub/regdb.bin", "forge");  // the recorded size
  const Outcome r = run_tool(cat_args(device, {"--root", "{ROOT}", "wifi.ini"}));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  // Only wifi.ini was asked for, yet the line names sub/regdb.bin, as any bad file refuses the
  // whole set.
  EXPECT_EQ(r.err,
            device.expand("E WiFiFirmwareConfigLib: authenticity check: sha256 checksum of "
                          "{OTA}sub/regdb.bin is " +
                          test_support::sha256sum_of(device.ota() + "sub/regdb.bin") +
                          ", expected " + recorded +
                          ".\n"
                          "wifi-fw-config: the set in {OTA} does not check: sub/regdb.bin does "
                          "not match its recorded checksum; nothing written\n"));
}

TEST(CatTest, MisusedExitsWithTwo) {
  // One device serves all cases, because a misused command line changes nothing on it.
  SignedDevice device;
  pack_set(device);
  // When several rules are broken, one is reported: --root with both --dir and --keys complains of
  // --dir alone.
  const struct {
    std::vector<std::string> args;
    const char* err;
  } cases[] = {
      {{"--root", "{ROOT}"}, "give at least one NAME"},
      {{"--dir", "{OTA}", "wifi.ini"}, "--dir requires --keys"},
      {{"--keys", "{KEYS}", "wifi.ini"}, "--keys requires --dir"},
      {{"--root", "{ROOT}", "--dir", "{OTA}", "--keys", "{KEYS}", "wifi.ini"},
       "--root excludes --dir"},
      {{"--root", "{ROOT}", "--keys", "{KEYS}", "wifi.ini"}, "--root excludes --keys"},
      {{"--root", "{ROOT}", "--min-version", "3", "wifi.ini"}, "--min-version requires --keys"},
      {{"--dir", "{OTA}", "--keys", "{KEYS}", "--min-version", "x", "wifi.ini"},
       "--min-version takes a decimal from 0 to 4294967294, not 'x'"},
      {{"--root", "", "wifi.ini"}, "--root needs a directory, not an empty string"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    const Outcome r = run_tool(cat_args(device, c.args));
    // Misuse gives 2, while a set or name that is refused gives 1, so a caller can tell them
    // apart.
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              std::string("wifi-fw-config: cat: ") + c.err + "; see 'wifi-fw-config cat --help'\n");
  }
}

TEST(CatTest, AFailedWriteIsNeverDone) {
  SignedDevice device;
  pack_set(device);
  // On Linux every write to /dev/full fails with ENOSPC. The set itself checks, so the status is 2
  // for the failed output and not 1.
  const Outcome r = run_tool(cat_args(device, {"--root", "{ROOT}", "board.bin"}), "/dev/full");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "wifi-fw-config: write error: No space left on device\n");
}

}  // namespace
}  // namespace tool_test
