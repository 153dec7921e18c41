// Tests of the built-in locations run only inside the private root that
// in_device_root.sh makes; anywhere else they skip and say why.
#pragma once

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

namespace test_support {

// Empties /vendor/firmware/ and /data/vendor/firmware/wifi/ of the private
// root before and after each test.
class DeviceRootTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  static std::string vendor(const std::string& name);
  static std::string ota(const std::string& name);
};

}  // namespace test_support
