// Removing a directory tree that its writer may still change, with a
// bounded number of descriptors whatever its depth and width.
#pragma once

#include <string>

namespace ostrel_wifi::platform {

enum class RemoveResult { kRemoved, kFailed, kMoved };

// Removes entry `name` of directory dir_fd and, if it is a directory, all below it.
// kFailed: errno set. kMoved: a directory was moved while being removed; stopped.
//
// An entry that does not exist counts as removed. Symbolic links are
// removed, never followed. At most two descriptors are open at any time:
// the walk descends into one subdirectory at a time and climbs back by
// "..", recording the device and inode of each directory on the way down.
// Each directory opened is checked to be the one just looked at, and each
// climb to be the directory it descended from; when either is not, the
// removal stops at once with kMoved, before anything in the directory it
// reached is removed. What was below a directory when it was moved away may
// have been removed before the climb out of it sees the move. A directory
// where a file system is mounted (a bind mount too) is never entered: the
// removal stops there with kFailed and EBUSY, before anything of the
// mounted tree is removed. name must be
// one entry: empty, ".", ".." or a name with a "/" fail with EINVAL. When
// memory runs out, kFailed with ENOMEM; nothing is thrown.
RemoveResult remove_tree(int dir_fd, const std::string& name) noexcept;

}  // namespace ostrel_wifi::platform
