/*
 * Opens "." with openat2 and closes it again; any error, not just ENOSYS, counts as absence.
 */
#include "openat2_probe.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>

namespace test_support {

bool has_openat2() {
  open_how how;
  // The kernel refuses a non-zero mode when nothing is created.
  memset(&how, 0, sizeof how);
  how.flags = O_PATH | O_CLOEXEC;
  const long fd = syscall(SYS_openat2, AT_FDCWD, ".", &how, sizeof how);
  if (fd >= 0) close(static_cast<int>(fd));
  return fd >= 0;
}

}  // namespace test_support
