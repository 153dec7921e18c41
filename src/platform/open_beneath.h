// Opening a file by a name relative to a directory so that the name cannot
// leave the directory (nor, for open_beneath, pass through a symbolic
// link), whatever the kernel.
#pragma once

namespace ostrel_wifi::platform {

// Opens the directory at path (links among its components are followed),
// read-only and close-on-exec. Returns the descriptor or -1.
int open_directory(const char* path);

// Holds the directory at path (links among its components are followed)
// for opening names relative to it, whatever is renamed over path later.
// An O_PATH descriptor: it needs search permission on the way, as opening
// a file there would, but no read permission on the directory itself.
// Returns the descriptor or -1 (ENOTDIR for anything but a directory).
int hold_directory(const char* path);

// Opens the directory path below dir_fd as the walks that stand in for
// openat2 open it: every component opened with flags (which name a
// directory) and O_NOFOLLOW below the one before, each held only until the
// next is open, a symbolic link failing with ELOOP as openat2 says it; ""
// and "." open dir_fd's directory itself. Returns the descriptor or -1.
int open_directory_walk(int dir_fd, const char* path, int flags);

// Opens name below the directory dir_fd: read-only, close-on-exec and
// non-blocking, and only a regular file. Leading "/" characters of name are
// ignored. Returns the descriptor or -1 with errno set:
//  - ELOOP when any component of name is a symbolic link;
//  - EXDEV when name has a ".." component;
//  - EISDIR or EINVAL (as is_regular_file() says) for anything but a
//    regular file;
//  - the error of the failed open otherwise (ENOENT, ENOTDIR, EACCES...).
// Resolved by openat2(RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS); on a kernel
// without openat2, by a walk of the components with O_NOFOLLOW, giving the
// same answers.
int open_beneath(int dir_fd, const char* name);

// open_beneath(), but a symbolic link is followed as long as it stays below
// dir_fd (openat2 RESOLVE_BENEATH): one that would lead out of it, absolute
// or by "..", fails with EXDEV. On a kernel without openat2, the same walk
// as open_beneath(): every link fails with ELOOP.
int open_below(int dir_fd, const char* name);

// Opens the directory name below dir_fd, read-only and close-on-exec, as
// open_beneath() opens a file: never through a symbolic link (ELOOP), never
// by ".." (EXDEV); ENOTDIR for anything but a directory. "" and "/" open
// dir_fd's directory itself.
int open_directory_beneath(int dir_fd, const char* name);

}  // namespace ostrel_wifi::platform
