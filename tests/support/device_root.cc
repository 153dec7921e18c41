/*
 * Clears both built-in firmware directories around each test, but only when
 * OSTREL_WIFI_DEVICE_ROOT is set; otherwise the test is skipped and nothing is deleted.
 */
#include "device_root.h"

#include <filesystem>

#include "ostrel_wifi_firmware_config.h"

namespace test_support {
namespace fs = std::filesystem;

namespace {

// Removes the entries and keeps the directory itself, which must exist, or the iterator throws.
void empty_directory(const char* dir) {
  for (const auto& entry : fs::directory_iterator(dir)) fs::remove_all(entry.path());
}

}  // namespace

void DeviceRootTest::SetUp() {
  if (getenv("OSTREL_WIFI_DEVICE_ROOT") == nullptr) {
    const char* why = getenv("OSTREL_WIFI_NO_DEVICE_ROOT");
    GTEST_SKIP() << "built-in locations are tested only in a private root made by "
                    "in_device_root.sh: "
                 << (why != nullptr ? why : "not run through it");
  }
  empty_directory(kVendorFirmwareDir);
  empty_directory(kOtaFirmwareDir);
}

void DeviceRootTest::TearDown() {
  // GoogleTest runs TearDown even after SetUp skipped, so without this guard a skipped test would
  // empty directories outside the private root.
  if (getenv("OSTREL_WIFI_DEVICE_ROOT") == nullptr) return;
  empty_directory(kVendorFirmwareDir);
  empty_directory(kOtaFirmwareDir);
}

std::string DeviceRootTest::vendor(const std::string& name) { return kVendorFirmwareDir + name; }
std::string DeviceRootTest::ota(const std::string& name) { return kOtaFirmwareDir + name; }

}  // namespace test_support
