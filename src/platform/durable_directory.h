// The steps of writing a directory tree that survives a crash and of
// switching it in place of another: making and opening directories below
// a held one, listing them, creating and filling files, flushing, locking,
// identifying an entry, renaming and exchanging. Each returns -1 or false
// with errno set by the failed operation.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

namespace ostrel_wifi::platform {

// A file's identity on the system: its device and inode.
struct FileId {
  dev_t dev = 0;
  ino_t ino = 0;
  bool operator==(const FileId& other) const { return dev == other.dev && ino == other.ino; }
  bool operator!=(const FileId& other) const { return !(*this == other); }
};

// fstat(fd), and lstat of name below dir_fd (a link is not followed).
bool status_of(int fd, struct stat* st);
bool status_at(int dir_fd, const char* name, struct stat* st);
FileId id_of(const struct stat& st);

// The identity of the directory at path, links followed; false also for
// anything but a directory (ENOTDIR).
bool directory_id(const char* path, FileId* id);

// Opens the directory name below dir_fd, read-only and close-on-exec, not
// through a symbolic link as its last component. Returns the descriptor.
int open_directory_at(int dir_fd, const char* name);

// mkdirat(dir_fd, name, mode).
bool make_directory_at(int dir_fd, const char* name, mode_t mode);

// Replaces *names with the names in the directory dir_fd, "." and ".."
// left out, in no particular order. Throws std::bad_alloc.
bool list_entries(int dir_fd, std::vector<std::string>* names);

// Takes the exclusive lock of the directory fd without waiting (flock
// LOCK_EX | LOCK_NB): EWOULDBLOCK where another holder has it. Released
// when the descriptor's last copy closes.
bool lock_now(int fd);

// Creates name below dir_fd for writing: it must not exist (O_EXCL), and
// is not opened through a symbolic link; its mode is set to mode whatever
// the umask. Returns the descriptor.
int create_file_at(int dir_fd, const char* name, mode_t mode);

// The size bytes at data, written whole to fd from its current offset.
bool write_whole(int fd, const void* data, size_t size);

// fsync(fd): the file's data, or the directory's entries, on storage.
bool flush(int fd);

// fchmod and fchown of fd.
bool set_mode(int fd, mode_t mode);
bool set_owner(int fd, uid_t uid, gid_t gid);

// Renames the entry from of dir_fd to to, in the same directory.
bool rename_entry(int dir_fd, const char* from, const char* to);

// Whether the directory dir_fd is ancestor or itself below it: climbs by
// ".." from dir_fd to the root, comparing each directory's identity with
// ancestor. 1 below it (or it), 0 not, -1 when a step fails.
int is_within(int dir_fd, const FileId& ancestor);

}  // namespace ostrel_wifi::platform
