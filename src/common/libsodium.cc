#include "common/libsodium.h"

#include <sodium.h>
#include <sys/random.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace ostrel_wifi::common {
namespace {

// sodium_init draws random bytes (the canary of libsodium's guarded
// allocations), and libsodium's own source asks getrandom without
// GRND_NONBLOCK, which waits until the kernel's pool is ready: early in
// boot, exactly when a Wi-Fi daemon starts. Ed25519 needs no randomness to
// verify or to sign, so no check may wait for it. This source asks without
// waiting; when the pool is not ready yet, the canary drawn during
// sodium_init stays zero (a weaker guard for a host's sodium_malloc, never
// a weaker key: nothing here makes one), and any later draw, which only a
// host's own use of libsodium makes, goes to libsodium's source and waits
// as it always would.
std::atomic<bool> g_started{false};

void fill(void* const buffer, const size_t size) {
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
  if (done == size) return;
  if (g_started.load()) {
    randombytes_sysrandom_implementation.buf(out + done, size - done);
  } else {
    memset(out + done, 0, size - done);
  }
}

uint32_t random_word() {
  uint32_t word;
  fill(&word, sizeof word);
  return word;
}

const char* name() { return "getrandom without waiting"; }

randombytes_implementation g_source = {name, random_word, nullptr, nullptr, fill, nullptr};

bool start() {
  randombytes_set_implementation(&g_source);
  const bool started = sodium_init() >= 0;
  g_started.store(started);
  return started;
}

}  // namespace

void ready_libsodium() {
  static const bool started = start();  // once, whichever thread comes first
  if (!started) throw std::runtime_error("libsodium cannot start");
}

}  // namespace ostrel_wifi::common
