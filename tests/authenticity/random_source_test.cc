// The random source that the library's start installs gives a host's
// threads the kernel's bytes, never zeros, also while the library starts
// and the kernel's pool is not ready; and the start itself never waits for
// the pool. "Not ready" is played by seccomp filters: getrandom with
// GRND_NONBLOCK fails with EAGAIN on every thread; on the thread that runs
// the first check, getrandom without it fails with EINTR, which libsodium
// retries forever, as a wait that never ends. Each run is a child process
// of its own, since libsodium starts once per process: this program runs
// no check itself.

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sodium.h>
#include <sys/prctl.h>
#include <sys/random.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <thread>

#include <gtest/gtest.h>

#include "ostrel_wifi_firmware_config.h"
#include "signed_set.h"

namespace {

#if defined(__x86_64__)
constexpr uint32_t kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr uint32_t kArch = AUDIT_ARCH_AARCH64;
#else
constexpr uint32_t kArch = 0;
#endif

// Fails getrandom on the calling thread: with GRND_NONBLOCK with EAGAIN (the
// pool not ready), and without it with waiting_errno, unless that is 0.
// The flags are the low half of the third argument (little-endian).
bool fail_getrandom(int waiting_errno) {
  const uint32_t waiting = waiting_errno == 0
                               ? SECCOMP_RET_ALLOW
                               : SECCOMP_RET_ERRNO | (waiting_errno & SECCOMP_RET_DATA);
  struct sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_getrandom, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, args[2])),
      BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, GRND_NONBLOCK, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EAGAIN & SECCOMP_RET_DATA)),
      BPF_STMT(BPF_RET | BPF_K, waiting),
  };
  struct sock_fprog program = {static_cast<unsigned short>(sizeof filter / sizeof filter[0]),
                               filter};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

enum Outcome { kFine = 0, kZeros = 1, kSlow = 2, kNotAuthentic = 3, kNoFilter = 4 };

// One run, in the child: a host's thread draws 32-byte buffers through
// libsodium while the main thread runs the process's first check.
int run_once(const test_support::SignedSet& set) {
  set_ostrel_wifi_log_sink([](int, const char*, const char*) {});
  std::atomic<bool> drew{false}, done{false}, zeros{false}, filtered{true};
  std::thread host([&] {
    filtered = fail_getrandom(0);
    unsigned char buffer[32];
    const unsigned char zero[32] = {0};
    do {
      randombytes_buf(buffer, sizeof buffer);
      if (memcmp(buffer, zero, sizeof buffer) == 0) zeros = true;
      drew = true;
    } while (!done);
  });
  while (!drew) std::this_thread::yield();
  if (!filtered || !fail_getrandom(EINTR)) {
    done = true;
    host.join();
    return kNoFilter;
  }
  const auto start = std::chrono::steady_clock::now();
  const bool authentic =
      verify_ostrel_vendor_wifi_config_authenticity(set.dir().c_str(), set.keys_dir().c_str(), 0);
  const auto took = std::chrono::steady_clock::now() - start;
  done = true;
  host.join();
  if (zeros) return kZeros;
  if (took > std::chrono::milliseconds(500)) return kSlow;
  return authentic ? kFine : kNotAuthentic;
}

TEST(RandomSourceTest, AHostNeverGetsZerosAndTheFirstCheckNeverWaits) {
  if (kArch == 0) GTEST_SKIP() << "no seccomp filter written for this architecture";
  test_support::SignedSet set;
  set.write_signed();
  constexpr int kRuns = 300;
  int outcomes[5] = {0};
  for (int run = 0; run < kRuns; ++run) {
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
      alarm(5);  // a check that waits forever ends the run (killed by SIGALRM)
      _exit(run_once(set));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "run " << run << " killed by signal " << WTERMSIG(status);
    ++outcomes[WEXITSTATUS(status)];
  }
  EXPECT_EQ(outcomes[kZeros], 0) << "runs in which the host got 32 zero bytes";
  EXPECT_EQ(outcomes[kSlow], 0) << "runs in which the first check took over half a second";
  EXPECT_EQ(outcomes[kNotAuthentic], 0);
  EXPECT_EQ(outcomes[kNoFilter], 0) << "runs in which no seccomp filter could be installed";
  EXPECT_EQ(outcomes[kFine], kRuns);
}

}  // namespace
