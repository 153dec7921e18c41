/*
 * Turns arbitrary byte strings into text in three ways: escaped ASCII, valid UTF-8 and base64.
 * Each conversion walks its input once and appends to a fresh string, with no shared state. Bytes
 * pass through unsigned char before they are compared or shifted, because a plain char may be
 * negative.
 */
#include "text.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace wifi_fw_config {
namespace {

std::string hex_escape(unsigned char byte) {
  char out[8];
  snprintf(out, sizeof out, "\\x%02x", byte);
  return out;
}

// The length of the valid UTF-8 sequence at bytes[i], or 0.
size_t utf8_sequence_length(const std::string& bytes, size_t i) {
  const unsigned char lead = static_cast<unsigned char>(bytes[i]);
  size_t length;
  // Only the second byte's range depends on the lead: 0xE0 and 0xF0 raise its minimum to shut out
  // overlong forms, and 0xF4 lowers its maximum to stop at U+10FFFF.
  unsigned char min_second = 0x80, max_second = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) min_second = 0xA0;
    if (lead == 0xED) max_second = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) min_second = 0x90;
    if (lead == 0xF4) max_second = 0x8F;
  } else {
    return 0;
  }
  // Must come before the loop, which would otherwise read past the end of a sequence cut short.
  if (i + length > bytes.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    const unsigned char c = static_cast<unsigned char>(bytes[i + k]);
    const unsigned char lo = k == 1 ? min_second : 0x80, hi = k == 1 ? max_second : 0xBF;
    if (c < lo || c > hi) return 0;
  }
  return length;
}

}  // namespace

std::string printable(const std::string& bytes) {
  std::string out;
  for (const char ch : bytes) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c == '\\') {
      out += "\\\\";
    } else if (c >= 0x20 && c < 0x7F) {
      out += ch;
    } else {
      out += hex_escape(c);
    }
  }
  return out;
}

std::string as_utf8(const std::string& bytes) {
  std::string out;
  for (size_t i = 0; i < bytes.size();) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x80) {
      out += bytes[i++];
    } else if (const size_t n = utf8_sequence_length(bytes, i)) {
      out.append(bytes, i, n);
      i += n;
    } else {
      // U+0080 to U+00FF in two bytes.
      out += static_cast<char>(0xC0 | c >> 6);
      out += static_cast<char>(0x80 | (c & 0x3F));
      // Just one byte is consumed, so the bytes after a bad lead are judged afresh. A stray 0xE9
      // becomes 0xC3 0xA9.
      ++i;
    }
  }
  return out;
}

std::string base64(const std::string& bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const size_t n = std::min<size_t>(3, bytes.size() - i);
    uint32_t group = 0;
    for (size_t k = 0; k < 3; ++k) {
      group = group << 8 | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
    }
    for (size_t k = 0; k < 4; ++k) {
      // n input bytes fill n + 1 digits and padding takes the rest: a lone "A" (0x41) gives group
      // 0x410000, digits 16 and 16, hence "QQ==".
      out += k <= n ? kDigits[group >> (18 - 6 * k) & 0x3F] : '=';
    }
  }
  return out;
}

}  // namespace wifi_fw_config
