/*
 * Makes short name suffixes by mixing process, time and counter bits and writing them in base 62.
 */
#include "install/unique_name.h"

#include <atomic>
#include <cstdint>

#include "platform/clock.h"

namespace ostrel_wifi::install {

std::string unique_suffix() {
  static std::atomic<uint64_t> counter{0};
  // The atomic increment gives calls on different threads different counter values even within one
  // clock tick.
  uint64_t bits = platform::process_and_time_bits() ^ (++counter * 0x9e3779b97f4a7c15u);
  bits = (bits ^ (bits >> 31)) * 0xbf58476d1ce4e5b9u;  // mixed, so that close seeds differ
  static const char kCharacters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string suffix;
  for (int i = 0; i < 6; ++i, bits /= 62) suffix += kCharacters[bits % 62];
  return suffix;
}

}  // namespace ostrel_wifi::install
