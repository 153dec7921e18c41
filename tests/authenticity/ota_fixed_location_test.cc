// The OTA authenticity check at its built-in locations: the OTA directory,
// the vendor keys directory, and the default copy's version as the floor.

#include <sys/stat.h>

#include <cerrno>
#include <string>

#include <gtest/gtest.h>

#include "device_root.h"
#include "fixtures.h"
#include "ostrel_wifi_firmware_config.h"
#include "signed_set.h"

namespace {

using test_support::encode_signed_config_info;
using test_support::error_line;
using test_support::LogCapture;
using test_support::read_error_line;
using test_support::signature_by;
using test_support::trusted_key;
using test_support::write_file;
using Lines = std::vector<std::string>;

class OtaAuthenticityTest : public test_support::DeviceRootTest {
 protected:
  // A signed OTA set of one file at version, the key trusted in the vendor
  // keys directory.
  void write_ota_set(uint32_t version) {
    write_file(ota("regdb.bin"), "regdb");
    const std::string bytes = encode_signed_config_info(
        version, {{"regdb.bin", test_support::sha1sum_of(ota("regdb.bin")),
                   test_support::sha256sum_of(ota("regdb.bin")), 5}});
    write_file(ota(kConfigInfoFileName), bytes);
    write_file(ota(std::string(kConfigInfoFileName) + ".sig"),
               test_support::encode_signatures({signature_by(trusted_key(), bytes)}));
    write_file(std::string(kTrustedKeysDir) + "vendor.pem", trusted_key().public_pem());
  }
  void write_default_copy(uint32_t version) {
    write_file(vendor(kConfigInfoFileName), test_support::encode_config_info(version));
  }
};

TEST_F(OtaAuthenticityTest, SignedOtaSetAtLeastTheDefaultVersionIsAuthentic) {
  for (uint32_t ota_version : {7u, 8u}) {
    SCOPED_TRACE(ota_version);
    write_default_copy(7);
    write_ota_set(ota_version);
    LogCapture log;

    EXPECT_TRUE(verify_ostrel_ota_updated_wifi_config_authenticity());
    EXPECT_EQ(log.lines(), Lines{});
  }
}

TEST_F(OtaAuthenticityTest, OtaSetOlderThanTheDefaultCopyIsARollback) {
  write_default_copy(7);
  write_ota_set(6);
  LogCapture log;

  EXPECT_FALSE(verify_ostrel_ota_updated_wifi_config_authenticity());
  EXPECT_EQ(log.lines(),
            Lines{error_line("authenticity check: config version 6 in "
                             "/data/vendor/firmware/wifi/ostrel_wifi_firmware_config_info.pb is "
                             "below 7: refused as a rollback.")});
}

TEST_F(OtaAuthenticityTest, WithoutADefaultCopyTheFloorIsZero) {
  write_ota_set(0);
  LogCapture log;

  EXPECT_TRUE(verify_ostrel_ota_updated_wifi_config_authenticity());
  EXPECT_EQ(log.lines(), Lines{read_error_line(vendor(kConfigInfoFileName), ENOENT)});
}

TEST_F(OtaAuthenticityTest, KeysAreTakenFromTheVendorKeysDirectoryOnly) {
  write_default_copy(1);
  write_ota_set(2);
  // The key beside the set in the writable OTA directory counts for nothing.
  rename((std::string(kTrustedKeysDir) + "vendor.pem").c_str(), ota("vendor.pem").c_str());
  LogCapture log;

  EXPECT_FALSE(verify_ostrel_ota_updated_wifi_config_authenticity());
  EXPECT_EQ(log.lines(), Lines{error_line("authenticity check: no trusted key in "
                                          "/vendor/firmware/ostrel_wifi_firmware_config_keys/.")});
}

}  // namespace
