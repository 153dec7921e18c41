// Reading files: open, read and whole-file read, each repeated while a
// signal interrupts it (EINTR). Failures return -1 or false with errno set
// by the operation that failed.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace platform {

// Opens read-only and close-on-exec. With follow_symlinks false, a symbolic
// link as the last path component fails with ELOOP. Returns the descriptor
// or -1.
int open_for_reading(const char* path, bool follow_symlinks);

// Reads up to size bytes. Returns the count read, 0 at the end of the file,
// or -1.
ssize_t read_some(int fd, void* buffer, size_t size);

// Replaces *content with the whole file at path. On failure returns false
// with errno describing the failed open or read; *content is then
// unspecified.
bool ReadFileToString(const std::string& path, std::string* content, bool follow_symlinks);

}  // namespace platform
