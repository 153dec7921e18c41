/*
 * Connects the injected calls through g_faults. An open matching path stores its descriptor and
 * restarts the byte count, and read then faults that descriptor alone, so path must be set before
 * the library opens the file. The memfd_create and SHA-1 faults work independently of path. Calls
 * with no fault armed end in the real function, found by name.
 */
#include "injected_faults.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/mman.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>

namespace test_support {
Faults g_faults;
}  // namespace test_support

using test_support::g_faults;

namespace {

template <typename Fn>
Fn real(const char* name) {
  // RTLD_NEXT searches the objects after this one; calling the function by its name would come
  // back to the wrapper and recurse.
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

// The mode argument is there only for a file that may be created.
// O_TMPFILE holds the bit of O_DIRECTORY, so it is tested whole.
mode_t mode_argument(int flags, va_list args) {
  const bool creates = (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
  return creates ? va_arg(args, mode_t) : 0;
}

std::string joined_path(int dir_fd, const char* path) {
  // A path relative to the working directory stays as the caller wrote it, so path and
  // record_opens_under must use the same spelling.
  if (path[0] == '/' || dir_fd == AT_FDCWD) return path;
  char dir[PATH_MAX];
  // readlink writes no terminating NUL, hence the length n. With dir_fd open on /tmp/a, "b"
  // becomes "/tmp/a/b"; if the link cannot be read, the bare path is used.
  const ssize_t n = readlink(("/proc/self/fd/" + std::to_string(dir_fd)).c_str(), dir, sizeof dir);
  return n > 0 ? std::string(dir, static_cast<size_t>(n)) + "/" + path : path;
}

// Every open goes through here: records it, then gives an interruption
// or makes the real call.
template <typename RealOpen>
int faulted_open(int dir_fd, const char* path, int flags, RealOpen real_open) {
  const std::string full = joined_path(dir_fd, path);
  const std::string& prefix = g_faults.record_opens_under;
  // Recorded before any fault, so an interrupted open appears in opens as well.
  if (!prefix.empty() && full.compare(0, prefix.size(), prefix) == 0) {
    g_faults.opens.push_back({full, flags});
  }
  const bool watched = !g_faults.path.empty() && g_faults.path == full;
  if (watched) {
    ++g_faults.opens_of_path;
    // With open_eintr at 2, two opens fail with EINTR and the third is real, leaving opens_of_path
    // at 3.
    if (g_faults.open_eintr > 0) {
      --g_faults.open_eintr;
      errno = EINTR;
      return -1;
    }
  }
  const int fd = real_open();
  if (watched) {
    // A failed real open stores -1 here, which stops the faulting of reads until path is opened
    // again.
    g_faults.watched_fd = fd;
    g_faults.bytes_read = 0;
  }
  return fd;
}

}  // namespace

// The symbol is looked up once, on the first call, under the same name as the wrapper. The mode is
// passed on every time; the real call ignores it when no file is created.
#define DEFINE_OPEN(name)                                                                     \
  extern "C" int name(const char* path, int flags, ...) {                                     \
    va_list args;                                                                             \
    va_start(args, flags);                                                                    \
    const mode_t mode = mode_argument(flags, args);                                           \
    va_end(args);                                                                             \
    static const auto real_open = real<int (*)(const char*, int, ...)>(#name);                \
    return faulted_open(AT_FDCWD, path, flags, [&] { return real_open(path, flags, mode); }); \
  }
#define DEFINE_OPENAT(name)                                                           \
  extern "C" int name(int dir_fd, const char* path, int flags, ...) {                 \
    va_list args;                                                                     \
    va_start(args, flags);                                                            \
    const mode_t mode = mode_argument(flags, args);                                   \
    va_end(args);                                                                     \
    static const auto real_openat = real<int (*)(int, const char*, int, ...)>(#name); \
    return faulted_open(dir_fd, path, flags,                                          \
                        [&] { return real_openat(dir_fd, path, flags, mode); });      \
  }

// The C library may route an open through any of these names.
DEFINE_OPEN(open)
DEFINE_OPEN(open64)
DEFINE_OPENAT(openat)
DEFINE_OPENAT(openat64)

extern "C" ssize_t read(int fd, void* buffer, size_t size) {
  static const auto real_read = real<ssize_t (*)(int, void*, size_t)>("read");
  // watched_fd is -1 while nothing is watched, so a read of descriptor -1 must be sent to the real
  // call explicitly.
  if (fd == -1 || fd != g_faults.watched_fd) return real_read(fd, buffer, size);

  // Keeps the size as the caller asked for it, before it is shortened below, and counts
  // interrupted reads too.
  g_faults.read_requests.push_back(size);
  // With read_eintr at 3: two interruptions, a read that gets past this point, one more
  // interruption, then reads without any.
  if (g_faults.read_eintr > 0 && g_faults.interruptions_in_a_row < 2) {
    --g_faults.read_eintr;
    ++g_faults.interruptions_in_a_row;
    errno = EINTR;
    return -1;
  }
  g_faults.interruptions_in_a_row = 0;
  if (g_faults.read_fail_after) {
    if (g_faults.bytes_read >= *g_faults.read_fail_after) {
      errno = g_faults.read_error;
      return -1;
    }
    // Stops exactly at the limit. With a limit of 10 and requests of 8, reads give 8, then 2, then
    // fail. The check above keeps the subtraction from wrapping.
    size = std::min(size, *g_faults.read_fail_after - g_faults.bytes_read);
  }
  // Applied after the failure limit, so the smaller of the two bounds wins.
  if (g_faults.read_piece != 0) size = std::min(size, g_faults.read_piece);
  const ssize_t n = real_read(fd, buffer, size);
  // End of file and real errors add nothing to the count.
  if (n > 0) g_faults.bytes_read += static_cast<size_t>(n);
  return n;
}

extern "C" int memfd_create(const char* name, unsigned int flags) noexcept {
  static const auto real_memfd_create = real<int (*)(const char*, unsigned int)>("memfd_create");
  // Counted before the test, so memfd_fail_from of 2 lets the first call through and fails from
  // the second on.
  ++g_faults.memfd_calls;
  if (g_faults.memfd_fail_from > 0 && g_faults.memfd_calls >= g_faults.memfd_fail_from) {
    errno = g_faults.memfd_error;
    return -1;
  }
  return real_memfd_create(name, flags);
}

extern "C" int SHA1_Init(void* ctx) {
  static const auto real_init = real<int (*)(void*)>("SHA1_Init");
  // 0 is OpenSSL's failure result; the context is then left untouched.
  return g_faults.fail_init ? 0 : real_init(ctx);
}

extern "C" int SHA1_Update(void* ctx, const void* data, size_t size) {
  static const auto real_update = real<int (*)(void*, const void*, size_t)>("SHA1_Update");
  return g_faults.fail_update ? 0 : real_update(ctx, data, size);
}

extern "C" int SHA1_Final(unsigned char* digest, void* ctx) {
  static const auto real_final = real<int (*)(unsigned char*, void*)>("SHA1_Final");
  return g_faults.fail_final ? 0 : real_final(digest, ctx);
}
