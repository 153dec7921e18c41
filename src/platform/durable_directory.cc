/*
 * Wraps the system calls for building a directory tree below held descriptors, reporting failure
 * by return value and errno. Names resolve against the descriptor, so renaming the held directory
 * does not redirect the work. The order of steps is the caller's: write_files() fills and flushes
 * each file before it flushes the directories.
 */
#include "platform/durable_directory.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "platform/directory.h"
#include "platform/retry.h"
#include "platform/unique_fd.h"

namespace ostrel_wifi::platform {

bool status_of(int fd, struct stat* st) { return fstat(fd, st) == 0; }

bool status_at(int dir_fd, const char* name, struct stat* st) {
  return fstatat(dir_fd, name, st, AT_SYMLINK_NOFOLLOW) == 0;
}

FileId id_of(const struct stat& st) { return FileId{st.st_dev, st.st_ino}; }

bool directory_id(const char* path, FileId* id) {
  struct stat st;
  if (stat(path, &st) != 0) return false;
  if (!S_ISDIR(st.st_mode)) {
    errno = ENOTDIR;
    return false;
  }
  *id = id_of(st);
  return true;
}

int open_directory_at(int dir_fd, const char* name) {
  return retry_on_eintr(
      [&] { return openat(dir_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); });
}

// An existing entry is a failure (EEXIST). The umask can clear bits of mode, which is why
// subdirectory() sets the mode again once the directory is open.
bool make_directory_at(int dir_fd, const char* name, mode_t mode) {
  return mkdirat(dir_fd, name, mode) == 0;
}

bool list_entries(int dir_fd, std::vector<std::string>* names) {
  names->clear();
  // A descriptor of its own, which the listing owns and closes.
  const int fd = open_directory_at(dir_fd, ".");
  if (fd == -1) return false;
  const DirectoryStream dir = stream_of(fd);
  return dir && read_names(dir.get(), names);
}

bool lock_now(int fd) {
  return retry_on_eintr([&] { return flock(fd, LOCK_EX | LOCK_NB); }) == 0;
}

int create_file_at(int dir_fd, const char* name, mode_t mode) {
  const int fd = retry_on_eintr([&] {
    return openat(dir_fd, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  });
  // openat applies the umask, fchmod does not: under umask 077 a mode of 0644 would otherwise end
  // as 0600.
  if (fd == -1 || fchmod(fd, mode) == 0) return fd;
  const int saved_errno = errno;
  close(fd);
  errno = saved_errno;
  return -1;
}

bool write_whole(int fd, const void* data, size_t size) {
  const char* bytes = static_cast<const char*>(data);
  for (size_t done = 0; done < size;) {
    const ssize_t put = retry_on_eintr([&] { return write(fd, bytes + done, size - done); });
    if (put == -1) return false;
    // write may take fewer bytes than asked: if it takes 4 of 10, the next call starts at byte 4
    // and asks for 6.
    done += static_cast<size_t>(put);
  }
  return true;
}

bool flush(int fd) { return fsync(fd) == 0; }

bool set_mode(int fd, mode_t mode) { return fchmod(fd, mode) == 0; }

bool set_owner(int fd, uid_t uid, gid_t gid) { return fchown(fd, uid, gid) == 0; }

bool rename_entry(int dir_fd, const char* from, const char* to) {
  return renameat(dir_fd, from, dir_fd, to) == 0;
}

int is_within(int dir_fd, const FileId& ancestor) {
  struct stat st;
  if (!status_of(dir_fd, &st)) return -1;
  // One descriptor at a time, however deep: each climb replaces the last.
  std::optional<UniqueFd> current;
  for (;;) {
    // Tested before climbing, so a directory counts as within itself. From /a/b the climb compares
    // b, a and then the root.
    if (id_of(st) == ancestor) return 1;
    const int up = open_directory_at(current ? current->get() : dir_fd, "..");
    if (up == -1) return -1;
    // Closed only now, because opening ".." needed it; dir_fd is never held here and stays open
    // for the caller.
    current.reset();
    current.emplace(up);
    struct stat parent;
    if (!status_of(up, &parent)) return -1;
    if (id_of(parent) == id_of(st)) return 0;  // the root is its own parent
    st = parent;
  }
}

}  // namespace ostrel_wifi::platform
