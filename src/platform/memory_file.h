// Sealed memory files: bytes that the process keeps, that no one can change
// once sealed, and that can be handed out as descriptors.
#pragma once

#include <cstddef>

namespace platform {

// A new empty memory file (memfd_create, close-on-exec, sealable), named
// name for /proc listings only. Returns the descriptor or -1.
int create_memory_file(const char* name);

// Appends size bytes, repeating short writes and EINTR. False with errno
// on failure.
bool append_all(int fd, const void* data, size_t size);

// Seals fd against every change: writing, shrinking, growing, and further
// seals; and moves its offset back to the start, so that the file reads
// from there. False with errno on failure.
bool seal_memory_file(int fd);

// A new read-only descriptor of the file that fd is open on, with an
// offset of its own at 0 (a reopen through /proc/self/fd, not a dup, which
// would share the offset). Returns the descriptor or -1.
int reopen_read_only(int fd);

}  // namespace platform
