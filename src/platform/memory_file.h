// Sealed memory files: bytes that the process keeps, that no one can change
// once sealed, and that can be handed out as descriptors.
#pragma once

#include <cstddef>

namespace ostrel_wifi::platform {

// A new empty memory file (memfd_create, close-on-exec, sealable), named
// name for /proc listings only. Returns the descriptor or -1.
int create_memory_file(const char* name);

// Writes size bytes at offset, repeating short writes and EINTR, without
// moving fd's own offset (which stays at the start, where readers begin).
// False with errno on failure.
bool write_all_at(int fd, const void* data, size_t size, size_t offset);

// Seals fd against every change: writing, shrinking, growing, and further
// seals. False with errno on failure.
bool seal_memory_file(int fd);

// A new read-only descriptor of the file that fd is open on, with an
// offset of its own at 0 (a reopen through /proc/self/fd, not a dup, which
// would share the offset). Returns the descriptor or -1.
int reopen_read_only(int fd);

}  // namespace ostrel_wifi::platform
