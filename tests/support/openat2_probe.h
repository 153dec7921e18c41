// Whether the kernel, as this program sees it, has openat2.
#pragma once

namespace test_support {

// Whether openat2 answers here (through syscall(), which the program may
// have replaced to play a kernel without it).
bool has_openat2();

}  // namespace test_support
