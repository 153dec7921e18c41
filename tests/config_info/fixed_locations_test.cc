// The version queries and the loader at their built-in locations.

#include <cerrno>
#include <string>

#include <gtest/gtest.h>

#include "device_root.h"
#include "fixtures.h"
#include "ostrel_wifi_firmware_config.h"

namespace {

using test_support::encode_config_info;
using test_support::LogCapture;
using test_support::read_error_line;
using test_support::write_file;
using Lines = std::vector<std::string>;

class FixedLocationsTest : public test_support::DeviceRootTest {};

// The two copies carry different versions, 100 and 200, and only the OTA copy lists a file, so an
// answer taken from the wrong location shows up in the values. The query that takes a directory
// must agree with the fixed one for each location.
TEST_F(FixedLocationsTest, EachQueryReadsItsOwnCopy) {
  write_file(vendor(kConfigInfoFileName), encode_config_info(100));
  write_file(ota(kConfigInfoFileName), encode_config_info(200, {{"a.bin", "x"}}));
  LogCapture log;

  EXPECT_EQ(get_ostrel_default_vendor_wifi_config_version(), 100u);
  EXPECT_EQ(get_ostrel_ota_updated_wifi_config_version(), 200u);
  EXPECT_EQ(get_ostrel_vendor_wifi_config_version("/vendor/firmware/"), 100u);
  EXPECT_EQ(get_ostrel_vendor_wifi_config_version("/data/vendor/firmware/wifi/"), 200u);
  const auto info = get_ota_updated_firmware_config_info();
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->config_version(), 200u);
  // Asserted, not expected, because the next line indexes entry 0.
  ASSERT_EQ(info->config_files_size(), 1);
  EXPECT_EQ(info->config_files(0).file_name(), "a.bin");
  // Successful reads log nothing.
  EXPECT_EQ(log.lines(), Lines{});
}

TEST_F(FixedLocationsTest, MissingOtaCopyDoesNotFallBackToTheVendorCopy) {
  write_file(vendor(kConfigInfoFileName), encode_config_info(100));
  const std::string ota_path = ota(kConfigInfoFileName);
  LogCapture log;

  EXPECT_EQ(get_ostrel_ota_updated_wifi_config_version(), kNoConfigVersion);
  EXPECT_FALSE(get_ota_updated_firmware_config_info().has_value());
  EXPECT_EQ(get_ostrel_default_vendor_wifi_config_version(), 100u);
  // Two lines, one for each failed call on the OTA path: the version query and the loader both
  // read the file anew. The vendor query that follows succeeds and adds none.
  EXPECT_EQ(log.lines(),
            (Lines{read_error_line(ota_path, ENOENT), read_error_line(ota_path, ENOENT)}));
}

TEST_F(FixedLocationsTest, MissingVendorCopyDoesNotFallBackToTheOtaCopy) {
  write_file(ota(kConfigInfoFileName), encode_config_info(200));
  LogCapture log;

  EXPECT_EQ(get_ostrel_default_vendor_wifi_config_version(), kNoConfigVersion);
  EXPECT_EQ(get_ostrel_ota_updated_wifi_config_version(), 200u);
  // The single line names the vendor path, which shows that the failed query tried no second
  // location.
  EXPECT_EQ(log.lines(), Lines{read_error_line(vendor(kConfigInfoFileName), ENOENT)});
}

// The directory and the file name are joined as they stand, with no slash put between them, so
// callers must pass the trailing slash. The valid copy written here goes unread, and the query
// returns kNoConfigVersion.
TEST_F(FixedLocationsTest, VendorDirectoryWithoutItsSlashNamesAFileInVendor) {
  write_file(vendor(kConfigInfoFileName), encode_config_info(100));
  // The logged path is this fused one, a name directly under /vendor.
  const std::string fused = std::string("/vendor/firmware") + kConfigInfoFileName;
  LogCapture log;

  EXPECT_EQ(get_ostrel_vendor_wifi_config_version("/vendor/firmware"), kNoConfigVersion);
  EXPECT_EQ(log.lines(), Lines{read_error_line(fused, ENOENT)});
}

}  // namespace
