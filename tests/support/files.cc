/*
 * Gives tests their own view of the file system: scratch trees, whole-file reads and writes,
 * digests from command-line tools and a descriptor count from /proc. Failures to set up, write or
 * open by path throw std::runtime_error or a filesystem error, which ends the test at that point.
 */
#include "files.h"

#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace test_support {
namespace fs = std::filesystem;

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "wifi-fw-test-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so pattern then holds the real name.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern + "/";
}

TempDir::~TempDir() {
  // The error_code overload reports failure without throwing, which a destructor must not do.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

void write_file(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

namespace {

// Feeding the file on stdin keeps its name out of the tool's output, which then starts with the
// digest; only those size hex digits are read. The path stands in single quotes, so it must not
// contain one.
std::string digest_by(const char* tool, size_t size, const std::string& path) {
  const std::string command = std::string(tool) + " < '" + path + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error(std::string("cannot run ") + tool);
  std::string digest(size, '\0');
  const size_t n = fread(digest.data(), 1, size, pipe);
  pclose(pipe);
  if (n != size) throw std::runtime_error(std::string(tool) + " gave no digest for " + path);
  return digest;
}

}  // namespace

std::string sha1sum_of(const std::string& path) { return digest_by("sha1sum", 40, path); }
std::string sha256sum_of(const std::string& path) { return digest_by("sha256sum", 64, path); }

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string bytes_at(int fd) {
  std::string bytes;
  char buffer[16384];
  // The bytes gathered so far are also the next offset, so short reads continue where they
  // stopped.
  for (ssize_t n; (n = pread(fd, buffer, sizeof buffer, static_cast<off_t>(bytes.size()))) > 0;)
    bytes.append(buffer, static_cast<size_t>(n));
  return bytes;
}

int open_descriptor_count() {
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) throw std::runtime_error("cannot list /proc/self/fd");
  int count = 0;
  while (const dirent* entry = readdir(dir)) {
    // Skips "." and "..". With 0, 1 and 2 open, the listing counts 4 entries and the result is 3.
    if (entry->d_name[0] != '.') ++count;
  }
  closedir(dir);
  return count - 1;  // the descriptor of the listing itself
}

}  // namespace test_support
