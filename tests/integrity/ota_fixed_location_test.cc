// The OTA integrity check at its built-in location.

#include <cerrno>
#include <string>

#include <gtest/gtest.h>

#include "device_root.h"
#include "fixtures.h"
#include "ostrel_wifi_firmware_config.h"

namespace {

using test_support::debug_line;
using test_support::encode_config_info;
using test_support::error_line;
using test_support::LogCapture;
using test_support::read_error_line;
using test_support::sha1sum_of;
using test_support::write_file;
using Lines = std::vector<std::string>;

// The check under test takes no directory argument, so a test has to put its files where ota() and
// vendor() point.
class OtaIntegrityTest : public test_support::DeviceRootTest {};

TEST_F(OtaIntegrityTest, VerifiesTheFilesListedByTheOtaCopy) {
  write_file(ota("wlan/board.bin"), "board");
  write_file(ota("regdb.bin"), "regdb");
  const std::string board = sha1sum_of(ota("wlan/board.bin"));
  const std::string regdb = sha1sum_of(ota("regdb.bin"));
  // Written after the two files because their checksums are taken from what is on disk. The order
  // of the entries is also the order of the expected log lines.
  write_file(ota(kConfigInfoFileName),
             encode_config_info(3, {{"wlan/board.bin", board}, {"regdb.bin", regdb}}));
  // A vendor copy listing nothing plays no part.
  write_file(vendor(kConfigInfoFileName), encode_config_info(1));
  // Opened after the set-up, so the lines compared below come from the check alone.
  LogCapture log;

  EXPECT_TRUE(verify_ostrel_ota_updated_wifi_config_integrity());
  EXPECT_EQ(
      log.lines(),
      (Lines{
          debug_line("The checksum of file: /data/vendor/firmware/wifi/wlan/board.bin is " + board),
          debug_line("The checksum of file: /data/vendor/firmware/wifi/regdb.bin is " + regdb)}));
}

TEST_F(OtaIntegrityTest, MismatchNamesTheFullPathAndTheRecordedChecksum) {
  write_file(ota("regdb.bin"), "regdb");
  const std::string actual = sha1sum_of(ota("regdb.bin"));
  // Forty characters, the length of a real SHA-1 in hex, so the mismatch lies in the content and
  // not in the length.
  const std::string recorded = std::string(40, 'a');
  write_file(ota(kConfigInfoFileName), encode_config_info(3, {{"regdb.bin", recorded}}));
  LogCapture log;

  EXPECT_FALSE(verify_ostrel_ota_updated_wifi_config_integrity());
  EXPECT_EQ(
      log.lines(),
      (Lines{debug_line("The checksum of file: /data/vendor/firmware/wifi/regdb.bin is " + actual),
             error_line("integrity check failure for file: /data/vendor/firmware/wifi/regdb.bin, "
                        "expected checksum is: " +
                        recorded)}));
}

TEST_F(OtaIntegrityTest, MissingOtaCopyFailsEvenWithAVendorCopy) {
  write_file(vendor("regdb.bin"), "regdb");
  // This vendor set is complete and its checksum is right, so falling back to it would make the
  // check return true and fail the test.
  write_file(vendor(kConfigInfoFileName),
             encode_config_info(1, {{"regdb.bin", sha1sum_of(vendor("regdb.bin"))}}));
  LogCapture log;

  EXPECT_FALSE(verify_ostrel_ota_updated_wifi_config_integrity());
  // Reading the config-info file reports its path with ENOENT, then the check adds that it has
  // nothing to verify. No line names regdb.bin, as no list was loaded.
  EXPECT_EQ(
      log.lines(),
      (Lines{read_error_line(ota(kConfigInfoFileName), ENOENT),
             error_line("integrity check: no config info file or file info is not available.")}));
}

}  // namespace
