// A test fixture that fails any test leaving a descriptor open.
#pragma once

#include <gtest/gtest.h>

#include "files.h"

namespace test_support {

class DescriptorCheckedTest : public ::testing::Test {
 protected:
  void SetUp() override { descriptors_before_ = open_descriptor_count(); }
  void TearDown() override { expect_descriptors_as_before(); }

  // For a test that checks between its cases too.
  void expect_descriptors_as_before() const {
    EXPECT_EQ(open_descriptor_count(), descriptors_before_);
  }

 private:
  int descriptors_before_ = 0;
};

}  // namespace test_support
