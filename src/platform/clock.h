// Bits that differ between processes and between moments, for names of
// their own (not for secrets).
#pragma once

#include <cstdint>

namespace ostrel_wifi::platform {

// The process id in the high 32 bits, xor the wall clock's nanoseconds.
uint64_t process_and_time_bits();

}  // namespace ostrel_wifi::platform
