// Sealed memory files: bytes that the process keeps, that no one can change
// once sealed, and that can be handed out as descriptors or mapped.
#pragma once

#include <cstddef>
#include <memory>

#include "platform/unique_fd.h"

namespace ostrel_wifi::platform {

// Every memory file here is made by memfd_create, close-on-exec and
// sealable, named for /proc listings only, and sealed once filled against
// every change: writing, shrinking, growing, and further seals.

// A new memory file holding the size bytes at data, sealed. Returns the
// descriptor, or -1 with the errno of the step that failed (nothing is
// left open).
int sealed_copy(const char* name, const void* data, size_t size);

// A new read-only descriptor of the file that fd is open on, with an
// offset of its own at 0 (a reopen through /proc/self/fd, not a dup, which
// would share the offset). Returns the descriptor, or -1 with errno:
// ENOENT where /proc is not mounted.
int reopen_read_only(int fd);

// A read-only private mapping of a file's first bytes, unmapped when it
// goes. Private, so that even a caller who changed its protection could
// write only to pages of its own.
class ReadOnlyMapping {
 public:
  ReadOnlyMapping() = default;
  ~ReadOnlyMapping();
  ReadOnlyMapping(const ReadOnlyMapping&) = delete;
  ReadOnlyMapping& operator=(const ReadOnlyMapping&) = delete;

  // Maps the first size bytes of fd; size 0 maps nothing. False with
  // errno on failure.
  bool map(int fd, size_t size);
  // The mapped bytes; never null: with nothing mapped, a valid address
  // of no bytes.
  const unsigned char* data() const;

 private:
  void* data_ = nullptr;
  size_t size_ = 0;
};

// Fills a new memory file front to back through a buffer of its own, so
// that many small pieces cost few writes, then seals it. A reader reads
// straight into the buffer (room, then commit), and so copies each byte
// once on its way in.
class MemoryFileWriter {
 public:
  // The buffer's size: a few files of tens of KiB, or a hundred of 1 KiB,
  // per write.
  static constexpr size_t kBufferSize = 128 << 10;

  // Throws std::bad_alloc when the buffer cannot be allocated.
  MemoryFileWriter();
  MemoryFileWriter(const MemoryFileWriter&) = delete;
  MemoryFileWriter& operator=(const MemoryFileWriter&) = delete;

  // Makes the memory file, named name for /proc listings only, of size
  // bytes where the size is known beforehand (0: it grows as it is
  // written). False with errno on failure. Throws std::bad_alloc.
  bool create(const char* name, size_t size);

  // Room for want bytes (at most kBufferSize) after those written so far,
  // writing out the buffer first where it has less left. Null with errno
  // when that write fails.
  unsigned char* room(size_t want);
  // The first n bytes of the room now hold the file's next bytes.
  void commit(size_t n) { buffered_ += n; }
  // The bytes written so far: the offset of the next.
  size_t size() const { return written_ + buffered_; }

  // Writes out what the buffer holds and seals the file; hands over its
  // descriptor, or null with errno on failure.
  std::unique_ptr<UniqueFd> finish();

 private:
  bool write_out();

  std::unique_ptr<unsigned char[]> buffer_;
  std::unique_ptr<UniqueFd> fd_;
  size_t written_ = 0;   // bytes in the file
  size_t buffered_ = 0;  // bytes in the buffer, which follow them
};

}  // namespace ostrel_wifi::platform
