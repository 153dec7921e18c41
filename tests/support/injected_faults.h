// Faults of the C library and of the SHA-1 library, injected by defining
// open, openat, open64, openat64, read, memfd_create and the SHA1_* calls in the test
// program (injected_faults.cc). Exported from the executable, they take
// precedence over the real ones for the library. Each records what it is
// asked and forwards to the real call unless a fault is armed.
#pragma once

#include <cerrno>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

// One open as the C library received it.
struct OpenCall {
  std::string path;  // for openat, joined to its directory unless absolute
  int flags;
};

struct Faults {
  // Every open of a path that starts with this is recorded in opens.
  std::string record_opens_under;
  std::vector<OpenCall> opens;

  std::string path;     // the file whose opens and reads are faulted
  int watched_fd = -1;  // its descriptor from the last open
  int opens_of_path = 0;
  int open_eintr = 0;  // interruptions still to give on open
  // Interruptions still to give on read, two before each real read, so
  // that they come both in a row and in the middle of the file.
  int read_eintr = 0;
  int interruptions_in_a_row = 0;
  size_t read_piece = 0;  // when non-zero, reads return at most this much
  // When set, reads fail with read_error once this many bytes are read.
  std::optional<size_t> read_fail_after;
  int read_error = EIO;
  size_t bytes_read = 0;  // since the last open of path
  std::vector<size_t> read_requests;
  bool fail_init = false, fail_update = false, fail_final = false;
  // memfd_create: the calls made, and when memfd_fail_from is k > 0, the
  // k-th call and every later one fail with memfd_error.
  int memfd_calls = 0;
  int memfd_fail_from = 0;
  int memfd_error = ENOMEM;
};

// The faults in force. Tests set it whole and reset it when done.
extern Faults g_faults;

}  // namespace test_support
