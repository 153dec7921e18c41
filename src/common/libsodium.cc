#include "common/libsodium.h"

#include <sodium.h>
#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace ostrel_wifi::common {
namespace {

// sodium_init draws random bytes (the canary of libsodium's guarded
// allocations), and libsodium's own source asks getrandom without
// GRND_NONBLOCK, which waits until the kernel's pool is ready: early in
// boot, exactly when a Wi-Fi daemon starts. Ed25519 needs no randomness to
// verify or to sign, so no check may wait for it. The source installed here
// is libsodium's own for every draw but one: the canary that sodium_init
// draws on the thread that starts libsodium for the library, which asks
// without waiting and stays zero when the pool is not ready yet (a weaker
// guard for a host's sodium_malloc, never a weaker key: nothing here makes
// one). Any other draw, from a host's thread while the library starts or
// from any thread after, gets the kernel's bytes, waiting for them as
// libsodium always would.
thread_local bool t_starting = false;

void fill(void* const buffer, const size_t size) {
  if (!t_starting) {
    randombytes_sysrandom_implementation.buf(buffer, size);
    return;
  }
  auto* out = static_cast<unsigned char*>(buffer);
  size_t done = 0;
  while (done < size) {
    const ssize_t n = getrandom(out + done, size - done, GRND_NONBLOCK);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n == -1 && errno != EINTR) {
      break;
    }
  }
  memset(out + done, 0, size - done);
}

uint32_t random_word() {
  uint32_t word;
  fill(&word, sizeof word);
  return word;
}

const char* name() { return "sysrandom, but for the library's start"; }

randombytes_implementation g_source = {name, random_word, nullptr, nullptr, fill, nullptr};

bool start() {
  randombytes_set_implementation(&g_source);
  t_starting = true;
  const bool started = sodium_init() >= 0;
  t_starting = false;
  return started;
}

}  // namespace

void ready_libsodium() {
  static const bool started = start();  // once, whichever thread comes first
  if (!started) throw std::runtime_error("libsodium cannot start");
}

}  // namespace ostrel_wifi::common
