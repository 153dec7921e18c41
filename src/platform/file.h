// Reading files: open, read and whole-file read, each repeated while a
// signal interrupts it (EINTR). Failures return -1 or false with errno set
// by the operation that failed.
//
// Only regular files are read. Opens never block: a FIFO without a writer
// or a device would otherwise hold the caller forever, or feed it without
// end (/dev/zero).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>

namespace ostrel_wifi::platform {

// Opens read-only, close-on-exec and non-blocking. With follow_symlinks
// false, a symbolic link as the last path component fails with ELOOP.
// Anything but a regular file is closed again and refused, with errno as
// is_regular_file() sets it. Returns the descriptor or -1.
int open_for_reading(const char* path, bool follow_symlinks);

// open_for_reading() of name relative to the directory dir_fd (AT_FDCWD for
// the working directory; an absolute name ignores dir_fd, as for openat).
int open_for_reading_at(int dir_fd, const char* name, bool follow_symlinks);

// Whether path exists, as the one question "is it there": true when lstat
// finds it, false with errno ENOENT when it does not, and false with the
// system's errno for any other failure to find out (EACCES, ELOOP, ENOTDIR,
// EIO...), which the caller must not take for "absent".
bool exists(const char* path);

// Whether fd is open on a regular file. When it is not, sets errno:
// EISDIR for a directory, EINVAL for anything else (a FIFO, a device, a
// socket), or the error of fstat itself. (open itself refuses a socket,
// with ENXIO.)
bool is_regular_file(int fd);

// Reads up to size bytes. Returns the count read, 0 at the end of the file,
// or -1.
ssize_t read_some(int fd, void* buffer, size_t size);

// A path naming the file that fd is open on, for code that takes paths
// ("/dev/fd/<fd>").
std::string descriptor_path(int fd);

// Replaces *content with the whole regular file at path. A file larger than
// max_size bytes is refused with EFBIG: when its size says so, before
// anything is read or allocated (*content stays empty); and as soon as more
// than max_size bytes have been read from a file that holds more than its
// size said. On failure returns false with errno describing the failed
// operation; *content is otherwise unspecified.
bool ReadFileToString(const std::string& path, std::string* content, bool follow_symlinks,
                      size_t max_size);

// Whether the file that fd is open on, read with pread from offset 0,
// holds exactly the size bytes at data; nothing, with errno set, when it
// cannot be read.
std::optional<bool> same_content(int fd, const void* data, size_t size);

// ReadFileToString() of the file that fd is open on, from its current offset.
bool read_whole(int fd, std::string* content, size_t max_size);

}  // namespace ostrel_wifi::platform
