/*
 * Mixes the process id with the clock's nanoseconds, which stay below 2^30 and so leave the id's
 * half untouched.
 */
#include "platform/clock.h"

#include <time.h>
#include <unistd.h>

namespace ostrel_wifi::platform {

uint64_t process_and_time_bits() {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return (static_cast<uint64_t>(getpid()) << 32) ^ static_cast<uint64_t>(now.tv_nsec);
}

}  // namespace ostrel_wifi::platform
