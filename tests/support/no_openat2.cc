// Linked into a test program (exported from it), this plays a kernel
// without openat2 for the library: that call fails with ENOSYS, every
// other system call goes through.

#include <dlfcn.h>
#include <sys/syscall.h>

#include <cerrno>
#include <cstdarg>

extern "C" long syscall(long number, ...) {
  if (number == SYS_openat2) {
    errno = ENOSYS;
    return -1;
  }
  va_list args;
  va_start(args, number);
  long a[5];
  for (long& arg : a) arg = va_arg(args, long);
  va_end(args);
  static const auto real = reinterpret_cast<long (*)(long, ...)>(dlsym(RTLD_NEXT, "syscall"));
  return real(number, a[0], a[1], a[2], a[3], a[4]);
}
