// status and verify give one answer about one read of the set: the JSON
// of format_version 3, its top-level verdict the device's, the exit status
// that verdict's, for every way a device's set can fail.

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "files.h"
#include "signed_device.h"
#include "signed_set.h"
#include "tool_process.h"

namespace tool_test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test_support::read_file;
using test_support::sha256sum_of;
using test_support::write_file;

constexpr char kInfo[] = "ostrel_wifi_firmware_config_info.pb";
constexpr char kSig[] = "ostrel_wifi_firmware_config_info.pb.sig";
constexpr char kLib[] = "E WiFiFirmwareConfigLib: ";
constexpr char kBoard[] = "Ym9hcmQuYmlu", kRegdb[] = "c3ViL3JlZ2RiLmJpbg==";  // the names in base64

// The SHA-256 of a config-info file as JSON: null when there is none.
json sha256_of(const std::string& path) {
  return fs::is_regular_file(path) ? json(sha256sum_of(path)) : json(nullptr);
}

// The digests of bytes, by sha1sum and sha256sum.
std::string sha1_of_bytes(const std::string& bytes) {
  const test_support::TempDir dir;
  write_file(dir / "f", bytes);
  return test_support::sha1sum_of(dir / "f");
}
std::string sha256_of_bytes(const std::string& bytes) {
  test_support::TempDir dir;
  write_file(dir / "f", bytes);
  return sha256sum_of(dir / "f");
}

// The OTA set that every case starts from: version 7, two files, signed by
// the trusted key.
void pack_valid_ota(SignedDevice& device) {
  device.pack_ota(7, {{"board.bin", "update"}, {"sub/regdb.bin", "regdb 2026"}});
}

// The device's answer in each state of its OTA set, from status --json,
// verify --json --root and verify --root alike.
TEST(OneAnswerTest, TheVerdictIsTheDevicesAnswer) {
  const struct {
    const char* state;
    std::function<void(SignedDevice&)> make;
    int status;
    const char* verdict;
    const char* integrity;
    json signature;       // null: no keys were used, and no such member
    json config_version;  // of the OTA copy
    json default_version;
    std::vector<std::vector<const char*>> files;  // name, its base64, verdict
    std::string err;                              // {OTA} ... replaced
    json refusal;  // a no's "reason", and its "file" where one is at fault
  } cases[] = {
      {"authentic",
       [](SignedDevice&) {},
       0,
       "authentic",
       "intact",
       {{"verdict", "valid"}, {"key_id", "{ID}"}, {"key_ids", json::array({"{ID}"})}},
       7,
       6,
       {{"board.bin", kBoard, "intact"}, {"sub/regdb.bin", kRegdb, "intact"}},
       "",
       nullptr},
      {"a signature that does not verify (re-packed unsigned, the old signature put back)",
       [](SignedDevice& device) {
         const std::string old_signature = test_support::read_file(device.ota() + kSig);
         write_file(device.ota() + "board.bin", "forged");
         ASSERT_EQ(run_tool({"pack", "--config-version", "7", "--dir", device.ota(), "board.bin",
                             "sub/regdb.bin"})
                       .status,
                   0);
         write_file(device.ota() + kSig, old_signature);
       },
       1,
       "not_authentic",
       "not_intact",
       {{"verdict", "invalid"},
        {"reason", "signature by key {ID} in {OTA}" + std::string(kSig) + " does not verify"}},
       7,
       6,
       {{"board.bin", kBoard, "not_checked"}, {"sub/regdb.bin", kRegdb, "not_checked"}},
       std::string(kLib) + "authenticity check: signature by key {ID} in {OTA}" + kSig +
           " does not verify.\n",
       {{"reason", "signature_invalid"}}},
      {"unsigned",
       [](SignedDevice& device) { fs::remove(device.ota() + kSig); },
       1,
       "not_authentic",
       "not_intact",
       {{"verdict", "unsigned"},
        {"reason",
         "signature file {OTA}" + std::string(kSig) + " read error: No such file or directory"}},
       7,
       6,
       {{"board.bin", kBoard, "not_checked"}, {"sub/regdb.bin", kRegdb, "not_checked"}},
       std::string(kLib) + "authenticity check: signature file {OTA}" + kSig +
           " read error: No such file or directory.\n",
       {{"reason", "unsigned"}}},
      {"signed by a key that is not trusted",
       [](SignedDevice& device) {
         device.pack_signed(device.ota(), 7, {{"board.bin", "update"}}, test_support::other_key());
       },
       1,
       "not_authentic",
       "not_intact",
       {{"verdict", "invalid"},
        {"reason", "no signature in {OTA}" + std::string(kSig) + " is by a trusted key"}},
       7,
       6,
       {{"board.bin", kBoard, "not_checked"}},
       std::string(kLib) + "authenticity check: no signature in {OTA}" + kSig +
           " is by a trusted key.\n",
       {{"reason", "signature_invalid"}}},
      {"a rollback below the default copy",
       [](SignedDevice& device) {
         device.pack_ota(5, {{"board.bin", "old"}});
       },
       1,
       "not_authentic",
       "not_intact",
       {{"verdict", "valid"}, {"key_id", "{ID}"}, {"key_ids", json::array({"{ID}"})}},
       5,
       6,
       {{"board.bin", kBoard, "not_checked"}},
       std::string(kLib) + "authenticity check: config version 5 in {OTA}" + kInfo +
           " is below 6: refused as a rollback.\n",
       {{"reason", "rollback"}}},
      {"a file changed after signing",
       [](SignedDevice& device) { write_file(device.ota() + "sub/regdb.bin", "regdb 2027"); },
       1,
       "not_authentic",
       "not_intact",
       {{"verdict", "valid"}, {"key_id", "{ID}"}, {"key_ids", json::array({"{ID}"})}},
       7,
       6,
       {{"board.bin", kBoard, "intact"}, {"sub/regdb.bin", kRegdb, "mismatch"}},
       std::string(kLib) + "authenticity check: sha256 checksum of {OTA}sub/regdb.bin is " +
           sha256_of_bytes("regdb 2027") + ", expected " + sha256_of_bytes("regdb 2026") + ".\n",
       {{"reason", "file_mismatch"},
        {"file", {{"index", 1}, {"file_name", "sub/regdb.bin"}, {"file_name_base64", kRegdb}}}}},
      {"no OTA copy",
       [](SignedDevice& device) { fs::remove(device.ota() + kInfo); },
       1,
       "not_authentic",
       "not_intact",
       {{"verdict", "not_checked"}},
       nullptr,
       6,
       {},
       std::string(kLib) + "authenticity check: config info file {OTA}" + kInfo +
           " read error: No such file or directory.\n",
       {{"reason", "config_info_unreadable"}}},
      {"no default copy: no floor from it",
       [](SignedDevice& device) { fs::remove(device.vendor() + kInfo); },
       0,
       "authentic",
       "intact",
       {{"verdict", "valid"}, {"key_id", "{ID}"}, {"key_ids", json::array({"{ID}"})}},
       7,
       nullptr,
       {{"board.bin", kBoard, "intact"}, {"sub/regdb.bin", kRegdb, "intact"}},
       std::string(kLib) + "wifi firmware config info file in {VENDOR}" + kInfo +
           " read error: No such file or directory.\n",
       nullptr},
      {"no default copy, no keys: no floor from it either",
       [](SignedDevice& device) {
         fs::remove(device.vendor() + kInfo);
         fs::remove_all(device.keys());
       },
       0,
       "intact",
       "intact",
       nullptr,
       7,
       nullptr,
       {{"board.bin", kBoard, "intact"}, {"sub/regdb.bin", kRegdb, "intact"}},
       std::string(kLib) + "wifi firmware config info file in {VENDOR}" + kInfo +
           " read error: No such file or directory.\n",
       nullptr},
      {"a default copy that cannot be read: no floor is no answer",
       [](SignedDevice& device) {
         fs::remove(device.vendor() + kInfo);
         fs::create_directory(device.vendor() + kInfo);
       },
       1,
       "not_authentic",
       "not_intact",
       {{"verdict", "not_checked"}},
       nullptr,
       nullptr,
       {},
       std::string(kLib) + "wifi firmware config info file in {VENDOR}" + kInfo +
           " read error: Is a directory.\n" + kLib + "authenticity check: the floor cannot be " +
           "read from {VENDOR}" + kInfo + ": Is a directory.\n",
       {{"reason", "floor_unreadable"}}},
      {"no keys directory: the integrity check",
       [](SignedDevice& device) { fs::remove_all(device.keys()); },
       0,
       "intact",
       "intact",
       nullptr,
       7,
       6,
       {{"board.bin", kBoard, "intact"}, {"sub/regdb.bin", kRegdb, "intact"}},
       "",
       nullptr},
      {"no keys directory, a file changed",
       [](SignedDevice& device) {
         fs::remove_all(device.keys());
         write_file(device.ota() + "board.bin", "x");
       },
       1,
       "not_intact",
       "not_intact",
       nullptr,
       7,
       6,
       {{"board.bin", kBoard, "mismatch"}, {"sub/regdb.bin", kRegdb, "not_checked"}},
       std::string(kLib) + "integrity check failure for file: {OTA}board.bin, expected " +
           "checksum is: " + sha1_of_bytes("update") + "\n",
       {{"reason", "file_mismatch"},
        {"file", {{"index", 0}, {"file_name", "board.bin"}, {"file_name_base64", kBoard}}}}},
      {"a file in place of the keys directory",
       [](SignedDevice& device) {
         fs::remove_all(device.keys());
         write_file(device.keys().substr(0, device.keys().size() - 1), "not a directory");
       },
       1,
       "not_intact",
       "not_intact",
       nullptr,
       nullptr,
       6,
       {},
       std::string(kLib) + "authenticity check: keys directory {KEYS} cannot be read: Not a " +
           "directory.\n",
       {{"reason", "signature_invalid"}}},
      {"a symbolic link loop in place of the keys directory",
       [](SignedDevice& device) {
         fs::remove_all(device.keys());
         const std::string link = device.keys().substr(0, device.keys().size() - 1);
         fs::create_symlink(fs::path(link).filename(), link);
       },
       1,
       "not_intact",
       "not_intact",
       nullptr,
       nullptr,
       6,
       {},
       std::string(kLib) + "authenticity check: keys directory {KEYS} cannot be read: Too many " +
           "levels of symbolic links.\n",
       {{"reason", "signature_invalid"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    SignedDevice device;  // each case on a device of its own
    pack_valid_ota(device);
    c.make(device);

    const Outcome status = run_tool({"status", "--json", "--root", device.root()});
    EXPECT_EQ(status.status, c.status);
    EXPECT_EQ(status.err, device.expand(c.err));
    const json document = json::parse(status.out);
    json files = json::array();
    for (const auto& file : c.files) {
      files.push_back(
          {{"file_name", file[0]}, {"file_name_base64", file[1]}, {"verdict", file[2]}});
    }
    json expected = {
        {"format_version", 3},
        {"default",
         {{"dir", device.vendor()},
          {"config_version", c.default_version},
          {"config_info_sha256", sha256_of(device.vendor() + kInfo)}}},
        // The device never committed; the cases whose keys directory or
        // default copy cannot be read end the check before the record.
        {"floor_record",
         {{"path", device.root() + "data/vendor/firmware/.wifi.floor"},
          {"state", c.err.find("cannot be read") == std::string::npos ? "absent" : "not_read"},
          {"config_version", nullptr},
          {"config_info_sha256", nullptr},
          {"keys_digest", nullptr},
          {"binds", false}}},
        {"ota",
         {{"dir", device.ota()},
          {"config_version", c.config_version},
          {"config_info_sha256",
           c.config_version.is_null() ? json(nullptr) : sha256_of(device.ota() + kInfo)},
          {"files", files}}},
        {"trial", {{"pending", false}, {"previous", nullptr}}},
        {"integrity", {{"verdict", c.integrity}}},
        {"verdict", c.verdict}};
    if (!c.signature.is_null()) {
      expected["keys_dir"] = device.keys();
      // The device holds no policy file: the defaults are in force.
      expected["policy"] = {{"threshold", 1}, {"compatible", nullptr}, {"not_met", nullptr}};
      expected["signature"] = json::parse(device.expand(c.signature.dump()));
    }
    if (!c.refusal.is_null()) expected.update(c.refusal);
    EXPECT_EQ(document, expected) << document.dump(1);

    // verify --root: the same answer about the same set.
    const Outcome verify = run_tool({"verify", "--json", "--root", device.root()});
    EXPECT_EQ(verify.status, c.status);
    json same = expected["ota"];
    for (const char* member :
         {"integrity", "keys_dir", "policy", "signature", "verdict", "reason", "file"}) {
      if (expected.contains(member)) same[member] = expected[member];
    }
    same["format_version"] = 3;
    EXPECT_EQ(json::parse(verify.out), same) << verify.out;

    // The text forms exit as the JSON says.
    EXPECT_EQ(run_tool({"-q", "status", "--root", device.root()}).status, c.status);
    const std::string words = std::string(c.verdict) == "authentic"
                                  ? ": authentic, signed by key " + device.key_id()
                              : std::string(c.verdict) == "not_authentic" ? ": NOT authentic"
                              : std::string(c.verdict) == "intact"        ? ": intact"
                                                                          : ": NOT intact";
    const Outcome text = run_tool({"-q", "verify", "--root", device.root()});
    EXPECT_EQ(text.status, c.status);
    EXPECT_EQ(text.out, device.ota() + words + "\n");
  }
}

// strace of status --root on a device with trusted keys: the OTA directory
// is opened once, and each file of its set once, relative to it.
TEST(OneReadTest, StatusOpensEachFileOfTheSetOnce) {
  if (run_program("strace", {"-qq", "-o", "/dev/null", "true"}).status != 0) {
    GTEST_SKIP() << "strace cannot trace here";
  }
  SignedDevice device;
  pack_valid_ota(device);
  const test_support::TempDir work;
  // LeakSanitizer cannot run under ptrace: in a sanitized build, leaks are
  // the other tests' to find.
  const char* asan_options = getenv("ASAN_OPTIONS");
  const std::string no_leak_check =
      "ASAN_OPTIONS=" + std::string(asan_options != nullptr ? asan_options : "") +
      ":detect_leaks=0";
  const Outcome traced = run_program(
      "strace", {"-f", "-qq", "-e", "trace=open,openat,openat2", "-o", work / "log", "-E",
                 no_leak_check, WIFI_FW_CONFIG, "status", "--root", device.root()});
  ASSERT_EQ(traced.status, 0) << traced.err;
  ASSERT_NE(traced.out.find("OTA config set          authentic\n"), std::string::npos);

  const std::string record_dir = "/data/vendor/firmware/";
  // Every open of the device's root, of a built-in directory resolved below
  // it, or of a name relative to a held directory (the tool is given an
  // absolute root), as strace shows it.
  const std::regex open_call(R"re(^(?:\d+ +)?open(?:at2?)?\((?:[^,"]*, )?"((?:[^"\\]|\\.)*)")re");
  std::map<std::string, int> opens;
  const std::string trace = read_file(work / "log");
  std::istringstream log(trace);
  for (std::string line; std::getline(log, line);) {
    std::smatch match;
    if (!std::regex_search(line, match, open_call)) continue;
    const std::string path = match[1];
    const bool built_in = path == kOtaFirmwareDir || path == kVendorFirmwareDir ||
                          path == kTrustedKeysDir || path == record_dir;
    if (path.rfind(device.root(), 0) == 0 || path[0] != '/' || built_in) ++opens[path];
  }
  const std::map<std::string, int> expected = {
      // By the check, and by the tool to look beside the OTA set for the
      // previous set of a trial (there is none).
      {device.root(), 2},
      {kOtaFirmwareDir, 1},
      // The set's config-info file, and the default copy's, read once by
      // the check for its floor, and shown from that read.
      {kInfo, 2},
      {kSig, 1},
      {"board.bin", 1},
      {"sub/regdb.bin", 1},
      {kTrustedKeysDir, 1},
      {".", 2},  // the keys directory, listed, and the record's, opened to read in
      {"vendor.pem", 1},
      {"policy", 1},  // there is none
      {kVendorFirmwareDir, 1},
      // The floor record beside the OTA directory (there is none), in its
      // directory resolved below the root.
      {record_dir, 1},
      {".wifi.floor", 1},
  };
  EXPECT_EQ(opens, expected) << trace;
}

}  // namespace
}  // namespace tool_test
