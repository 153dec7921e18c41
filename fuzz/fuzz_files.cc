#include "fuzz_files.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>

#include "ostrel_wifi_firmware_config.h"

namespace fuzz {

namespace {

// A plain array, so that it outlives every static destructor and is still
// there for the exit handler that removes the directory.
char g_scratch_dir[] = "/tmp/wifi-fw-fuzz-XXXXXX";

void remove_scratch_dir() {
  std::error_code ignored;
  std::filesystem::remove_all(g_scratch_dir, ignored);
}

}  // namespace

const std::string& scratch_dir() {
  static const std::string* const dir = [] {
    if (mkdtemp(g_scratch_dir) == nullptr) abort();
    atexit(remove_scratch_dir);
    return new std::string(std::string(g_scratch_dir) + "/");
  }();
  return *dir;
}

void write_bytes(const std::string& path, const uint8_t* data, size_t size) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd == -1) abort();
  for (size_t done = 0; done < size;) {
    const ssize_t n = write(fd, data + done, size - done);
    if (n <= 0) abort();
    done += static_cast<size_t>(n);
  }
  close(fd);
}

void silence_log() {
  set_ostrel_wifi_log_sink([](int, const char*, const char*) {});
}

}  // namespace fuzz
