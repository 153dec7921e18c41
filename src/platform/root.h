// Directories of a device image below a root, resolved as the image's own
// programs would see them: a symbolic link in the image, absolute or with
// "..", cannot lead out of it, whatever the kernel.
#pragma once

#include <string>

#include "platform/unique_fd.h"

namespace ostrel_wifi::platform {

// Holds the directory path below the root directory root_fd, resolved as
// if root_fd were "/" (openat2 RESOLVE_IN_ROOT): an absolute link starts
// again at root_fd, ".." at root_fd stays there. On a kernel without
// openat2, every component is held in turn with O_NOFOLLOW, and a symbolic
// link on the way fails with ELOOP. Leading "/" characters of path are
// ignored; "" and "/" hold the root itself. An O_PATH descriptor,
// close-on-exec. Returns the descriptor or -1 with errno set:
//  - EXDEV when path has a ".." component (refused on every kernel, so
//    that the answer is the same on each);
//  - ENOTDIR for anything but a directory;
//  - EAGAIN where openat2 still asked for another try after many (renames
//    elsewhere on the system while a ".." was resolved);
//  - the error of the failed open otherwise (ENOENT, EACCES, ELOOP...).
int hold_directory_in_root(int root_fd, const char* path);

// A directory held once, for opening names relative to it: dir as given
// (links among its components followed, as hold_directory() holds it) where
// root is null, otherwise dir below the held root, as
// hold_directory_in_root() resolves it.
class HeldDirectory;

// dir opened read-only below the held root as open_directory_in_root()
// opens it, or as given (open_directory()) where root is null; the root's
// own errno where it could not be held. The descriptor or -1.
int open_directory_below(const HeldDirectory* root, const std::string& dir);

class HeldDirectory {
 public:
  HeldDirectory(const HeldDirectory* root, const std::string& dir);

  // The held descriptor, or -1.
  int fd() const { return fd_.get(); }
  // The errno of the hold that failed (the root's, where that one failed),
  // 0 when it is held.
  int error() const { return error_; }

 private:
  UniqueFd fd_;
  int error_;
};

}  // namespace ostrel_wifi::platform
