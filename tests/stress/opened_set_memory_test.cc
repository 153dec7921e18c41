// What an open set costs in memory: its memory files hold the set's bytes
// and nothing more (their blocks are their sizes in whole pages: the listed
// files together in one), and the process keeps no other copy of them on
// its heap.

#include <malloc.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "descriptor_checked_test.h"
#include "ostrel_wifi_firmware_config.h"
#include "signed_set.h"

namespace {

constexpr size_t kFiles = 100;
constexpr size_t kFileSize = 16 << 10;

void quiet(int, const char*, const char*) {}

// A field of /proc/self/status in KiB, for the record.
long status_kib(const std::string& field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.compare(0, field.size() + 1, field + ":") == 0)
      return std::stol(line.substr(field.size() + 1));
  }
  return -1;
}

// The bytes a file's blocks take, and its size.
struct Footprint {
  long long allocated = 0;
  long long size = 0;
};

Footprint footprint(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return {-1, -1};
  return {static_cast<long long>(st.st_blocks) * 512, static_cast<long long>(st.st_size)};
}

long long whole_pages(long long size) {
  const long long page = sysconf(_SC_PAGESIZE);
  return (size + page - 1) / page * page;
}

class OpenedSetMemoryTest : public test_support::DescriptorCheckedTest {};

TEST_F(OpenedSetMemoryTest, MemoryFilesHoldTheSetAndNothingMore) {
  test_support::SignedSet s;
  std::vector<test_support::SignedEntry> entries;
  for (size_t i = 0; i < kFiles; ++i) {
    std::string bytes(kFileSize, '\0');
    for (size_t j = 0; j < bytes.size(); ++j)
      bytes[j] = static_cast<char>((j * 2654435761u + i) >> 13);
    entries.push_back(s.add_file("wlan/file_" + std::to_string(i) + ".bin", bytes));
  }
  const std::string info = s.write_info(7, entries);
  s.write_signatures({test_support::signature_by(test_support::trusted_key(), info)});
  s.trust(test_support::trusted_key());
  const long long info_size = static_cast<long long>(info.size());
  const long long signature_size =
      static_cast<long long>(test_support::read_file(s.signature_path()).size());

  set_ostrel_wifi_log_sink(quiet);
  // Once before, so that what the first call sets up for good (OpenSSL's
  // and protobuf's own state) is not counted.
  close_ostrel_wifi_config_set(
      open_ostrel_vendor_wifi_config_set(s.dir().c_str(), s.keys_dir().c_str(), 7, nullptr));
  const size_t heap_before = mallinfo2().uordblks;
  const long shmem_before = status_kib("RssShmem");
  ostrel_wifi_config_set* opened =
      open_ostrel_vendor_wifi_config_set(s.dir().c_str(), s.keys_dir().c_str(), 7, nullptr);
  const size_t heap_after = mallinfo2().uordblks;
  const long shmem_after = status_kib("RssShmem");
  set_ostrel_wifi_log_sink(nullptr);
  ASSERT_NE(opened, nullptr);
  ASSERT_EQ(ostrel_wifi_config_set_file_count(opened), kFiles);

  // Each memory file is exactly its files, in whole pages: one for the
  // listed files together, one each for the config-info and signature
  // files. No file's own descriptor is asked for, so there is none.
  const std::pair<int, long long> files[] = {
      {ostrel_wifi_config_set_files_fd(opened), static_cast<long long>(kFiles * kFileSize)},
      {ostrel_wifi_config_set_config_info_fd(opened), info_size},
      {ostrel_wifi_config_set_signature_fd(opened), signature_size}};
  long long allocated = 0, expected = 0;
  for (const auto& [fd, size] : files) {
    const Footprint f = footprint(fd);
    EXPECT_EQ(f.size, size);
    EXPECT_EQ(f.allocated, whole_pages(size));
    allocated += f.allocated;
    expected += whole_pages(size);
  }
  EXPECT_EQ(allocated, expected);
  // The set's own bookkeeping (names, extents) is all the heap keeps: less
  // than one of its files' bytes.
  const long long heap_growth =
      static_cast<long long>(heap_after) - static_cast<long long>(heap_before);
  EXPECT_LT(heap_growth, static_cast<long long>(kFileSize));

  printf(
      "a set of %zu files of %zu bytes, config-info %lld bytes, signature %lld bytes: its memory "
      "files' blocks %lld KiB (the files %lld KiB); the heap grew by %lld bytes, RssShmem "
      "from %ld to %ld KiB\n",
      kFiles, kFileSize, info_size, signature_size, allocated >> 10,
      (info_size + signature_size + static_cast<long long>(kFiles * kFileSize)) >> 10, heap_growth,
      shmem_before, shmem_after);
  close_ostrel_wifi_config_set(opened);
}

}  // namespace
