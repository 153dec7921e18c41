// libsodium, made ready once per process for the library and the tool.
#pragma once

namespace ostrel_wifi::common {

// Installs a random source that is libsodium's own but for the canary that
// sodium_init draws here, which never waits for the kernel's entropy pool,
// then runs sodium_init, once per process, from any thread. Throws
// std::runtime_error when libsodium cannot start.
void ready_libsodium();

}  // namespace ostrel_wifi::common
