// The floor record through the tool's device rules (status, verify --root
// with and without --keys, cat, install) and the C++ opener of a device
// image: a committed version is the floor of each, and a record that
// cannot be read fails each closed.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "files.h"
#include "handed_over.h"
#include "ostrel_wifi_firmware_config.h"
#include "signed_device.h"
#include "signed_set.h"
#include "tool_process.h"

namespace tool_test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test_support::write_file;
using ConfigFloor = com::ostrel::wireless::corvane::quend::wifi::ConfigFloor;

class FloorToolTest : public ::testing::Test {
 protected:
  std::string record() const { return device_.root() + "data/vendor/firmware/.wifi.floor"; }

  // A record of version committed under the device's trusted key.
  void write_record(uint32_t version) {
    test_support::TempDir dir;
    write_file(dir / "ids", device_.key_id() + "\n");
    ConfigFloor message;
    message.set_config_version(version);
    message.set_config_info_sha256(std::string(64, 'c'));
    message.set_keys_digest(test_support::sha256sum_of(dir / "ids"));
    write_file(record(), message.SerializeAsString());
  }

  // The exit status of every device rule of the tool, the install of a set
  // of install_version last; each one's standard error must be err.
  void expect_every_rule(int status, uint32_t install_version, const std::string& err) {
    const std::vector<std::vector<std::string>> commands = {
        {"status", "--root", device_.root()},
        {"status", "--json", "--root", device_.root()},
        {"verify", "--root", device_.root()},
        {"verify", "--keys", device_.keys(), "--root", device_.root()},
        {"cat", "--root", device_.root(), "board.bin"},
    };
    for (const auto& args : commands) {
      SCOPED_TRACE(args[0] + " " + args[1]);
      const Outcome outcome = run_tool(args);
      EXPECT_EQ(outcome.status, status);
      const std::string tail =
          args[0] == "cat" && status != 0
              ? "wifi-fw-config: the set in {OTA} does not check: " + cat_reason_ +
                    "; nothing written\n"
              : "";
      EXPECT_EQ(outcome.err, device_.expand(err + tail));
    }
    {
      // The library's C++ opener of a device image: the same answer and
      // lines (its debug lines aside, which the tool does not show), the
      // failure's own handed over in the report.
      test_support::LogCapture log;
      ostrel_wifi::CheckReport report;
      EXPECT_EQ(
          static_cast<bool>(ostrel_wifi::open_ota_config_set(device_.root(), nullptr, &report)),
          status == 0);
      std::vector<std::string> lines, expected;
      for (const std::string& line : log.lines()) {
        if (line.rfind("D ", 0) != 0) lines.push_back(line);
      }
      const std::string expanded = device_.expand(err);
      for (size_t at = 0; at < expanded.size();) {
        const size_t end = std::min(expanded.find('\n', at), expanded.size());
        expected.push_back(expanded.substr(at, end - at));
        at = end + 1;
      }
      test_support::expect_handed_over(lines, report.message, expected);
    }

    test_support::TempDir src;
    device_.pack_signed(src.path(), install_version, {{"board.bin", "installed"}},
                        test_support::trusted_key());
    const Outcome installed = run_tool({"install", "--root", device_.root(), src.path()});
    EXPECT_EQ(installed.status, status) << installed.err;
  }

  SignedDevice device_;  // the default copy at version 6
  std::string cat_reason_;
};

constexpr char kLib[] = "E WiFiFirmwareConfigLib: ";

TEST_F(FloorToolTest, ACommittedVersionIsTheFloorOfEveryRule) {
  write_record(10);
  device_.pack_ota(8, {{"board.bin", "old"}});
  cat_reason_ = "its config version 8 is older than accepted";
  expect_every_rule(1, 9,
                    std::string(kLib) + "authenticity check: config version 8 in {OTA}" +
                        kConfigInfoFileName + " is below 10: refused as a rollback.\n");
  device_.pack_ota(10, {{"board.bin", "equal"}});
  expect_every_rule(0, 10, "");
}

TEST_F(FloorToolTest, ARecordThatCannotBeReadFailsEveryRule) {
  fs::create_directories(record());
  device_.pack_ota(8, {{"board.bin", "old"}});
  cat_reason_ = "the floor record, which sets the oldest version accepted, cannot be read";
  expect_every_rule(1, 9,
                    std::string(kLib) + "authenticity check: the floor record " + record() +
                        " cannot be read: Is a directory.\n");
}

TEST_F(FloorToolTest, StatusShowsTheRecord) {
  device_.pack_ota(8, {{"board.bin", "update"}});
  const std::string versions = "default config version  6  (" + device_.vendor() + ")\n";
  const std::string ota = "OTA config version      8  (" + device_.ota() + ")\n";
  // None: nothing shown.
  Outcome r = run_tool({"status", "--root", device_.root()});
  EXPECT_EQ(r.out.substr(0, versions.size() + ota.size()), versions + ota);

  write_record(8);
  r = run_tool({"status", "--root", device_.root()});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.substr(0, r.out.find("OTA config files")),
            versions + "floor record            8, sha256 " + std::string(64, 'c') + "  (" +
                record() + ")\n" + ota);
  r = run_tool({"status", "--json", "--root", device_.root()});
  test_support::TempDir dir;
  write_file(dir / "ids", device_.key_id() + "\n");
  EXPECT_EQ(json::parse(r.out)["floor_record"],
            json({{"path", record()},
                  {"state", "found"},
                  {"config_version", 8},
                  {"config_info_sha256", std::string(64, 'c')},
                  {"keys_digest", test_support::sha256sum_of(dir / "ids")},
                  {"binds", true}}));

  // Made under another key: shown, and it sets no floor.
  write_file(device_.keys() + "vendor.pem", test_support::second_key().public_pem());
  device_.pack_signed(device_.ota(), 7, {{"board.bin", "update"}}, test_support::second_key());
  r = run_tool({"status", "--root", device_.root()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("floor record            8, sha256 " + std::string(64, 'c') +
                       ", committed under other trusted keys: sets no floor  (" + record() + ")\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.err, "W WiFiFirmwareConfigLib: authenticity check: the floor record " + record() +
                       " was committed under other trusted keys: it sets no floor.\n");

  fs::remove(record());
  fs::create_directory(record());
  r = run_tool({"status", "--root", device_.root()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("floor record            cannot be read  (" + record() + ")\n"),
            std::string::npos)
      << r.out;
}

TEST_F(FloorToolTest, CommitRaisesTheFloor) {
  device_.pack_ota(8, {{"board.bin", "update"}});
  Outcome r = run_tool({"commit", "--root", device_.root()});
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string sha256 = test_support::sha256sum_of(device_.ota() + kConfigInfoFileName);
  EXPECT_EQ(r.out, device_.ota() + ": config version 8 committed, sha256 " + sha256 + " (" +
                       record() + ")\n");
  EXPECT_EQ(r.err, "");
  // An older signed set put back: refused, and not committed.
  device_.pack_ota(7, {{"board.bin", "older"}});
  const std::string before = test_support::read_file(record());
  r = run_tool({"commit", "--root", device_.root()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            device_.expand(std::string(kLib) + "authenticity check: config version 7 in " +
                           "{OTA}" + kConfigInfoFileName + " is below 8: refused as a rollback.\n" +
                           "wifi-fw-config: cannot commit {OTA}: the set installed in " +
                           "{OTA} is below the floor\n"));
  EXPECT_EQ(test_support::read_file(record()), before);
  EXPECT_EQ(run_tool({"status", "--root", device_.root()}).status, 1);
  // A record that cannot be written: exit 2.
  device_.pack_ota(9, {{"board.bin", "newer"}});
  fs::remove(record());
  fs::create_directories(record() + "/x");
  r = run_tool({"commit", "--root", device_.root()});
  EXPECT_EQ(r.status, 1);  // a directory in its place cannot be read either
  EXPECT_EQ(run_tool({"commit", "--to", "/x", "--root", device_.root()}).status, 2);
  const Outcome missing = run_tool({"commit", "--root", device_.root() + "missing"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.err, "wifi-fw-config: commit: --root " + device_.root() +
                             "missing: No such file or directory; see 'wifi-fw-config commit "
                             "--help'\n");
}

// A commit killed while it wrote the record leaves its temporary file
// beside it; the next commit, also one that finds the record as it would
// write it, and the next install remove such files, and nothing else.
TEST_F(FloorToolTest, CommitAndInstallRemoveTheLeftoversOfAKilledWrite) {
  const std::string parent = device_.root() + "data/vendor/firmware/";
  const std::vector<std::string> others = {".tmp-0badf00d", ".other.floor.tmp-0badf00d",
                                           ".wifi.floor.tmp"};
  for (const std::string& other : others) write_file(parent + other, "not ours");
  device_.pack_ota(8, {{"board.bin", "update"}});
  for (const char* step : {"commit", "commit again", "install"}) {
    SCOPED_TRACE(step);
    write_file(parent + ".wifi.floor.tmp-0badf00d", "half a record");
    write_file(parent + ".wifi.floor.tmp-12345678", "");
    Outcome r;
    if (std::string(step) == "install") {
      test_support::TempDir src;
      device_.pack_signed(src.path(), 9, {{"board.bin", "installed"}}, test_support::trusted_key());
      r = run_tool({"install", "--root", device_.root(), src.path()});
    } else {
      r = run_tool({"commit", "--root", device_.root()});
    }
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(fs::exists(parent + ".wifi.floor.tmp-0badf00d"));
    EXPECT_FALSE(fs::exists(parent + ".wifi.floor.tmp-12345678"));
    for (const std::string& other : others) {
      EXPECT_EQ(test_support::read_file(parent + other), "not ours") << other;
    }
    const json status = json::parse(run_tool({"status", "--json", "--root", device_.root()}).out);
    EXPECT_EQ(status["floor_record"]["config_version"], 8);
  }
}

}  // namespace
}  // namespace tool_test
