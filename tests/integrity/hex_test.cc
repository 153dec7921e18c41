/*
 * Checks hex_string: a null pointer gives a fixed marker whatever the length, and real bytes come
 * out as two lowercase digits each, high digit first. The last test compares all 256 byte values
 * with what snprintf writes.
 */
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "ostrel_wifi_firmware_config.h"

namespace {

TEST(HexStringTest, NullDataIsTheNullMarkerWhateverTheLength) {
  EXPECT_EQ(hex_string(nullptr, 0), "<null>");
  EXPECT_EQ(hex_string(nullptr, 20), "<null>");
}

TEST(HexStringTest, EncodesLowercaseHighDigitFirst) {
  const unsigned char bytes[] = {0x00, 0x0F, 0xA0, 0xFF, 0x5c};
  const struct {
    size_t size;
    const char* text;
  } cases[] = {{0, ""}, {1, "00"}, {4, "000fa0ff"}, {5, "000fa0ff5c"}};
  for (const auto& c : cases) {
    EXPECT_EQ(hex_string(bytes, c.size), c.text) << "size " << c.size;
  }
}

TEST(HexStringTest, EveryByteValueAsPrintfWouldWriteIt) {
  unsigned char bytes[256];
  std::string expected;
  for (int i = 0; i < 256; ++i) {
    bytes[i] = static_cast<unsigned char>(i);
    // Two digits and the terminating NUL that snprintf adds.
    char pair[3];
    snprintf(pair, sizeof pair, "%02x", i);
    expected += pair;
  }
  EXPECT_EQ(hex_string(bytes, sizeof bytes), expected);
}

}  // namespace
