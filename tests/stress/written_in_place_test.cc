// An opened set against the files' owner: after the set opened, every file
// of it is rewritten in place (each is writable by its owner), and every
// descriptor the set hands out still reads the checked bytes; no way of
// writing through one of them changes a byte.

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "descriptor_checked_test.h"
#include "fixtures.h"
#include "opened_sets.h"
#include "ostrel_wifi_firmware_config.h"

namespace {

using opened_sets::bytes_at;
using opened_sets::SetBytes;

// Overwrites the file at path through a descriptor of its own inode, as its
// owner may: shorter than before, so that the old size shows too.
void rewrite_in_place(const std::string& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_TRUNC);
  ASSERT_NE(fd, -1) << path;
  const std::string other = "rewritten in place";
  EXPECT_EQ(write(fd, other.data(), other.size()), static_cast<ssize_t>(other.size()));
  close(fd);
  EXPECT_EQ(test_support::read_file(path), other);
}

// A way to change the bytes behind a descriptor, and the error it must meet.
struct Change {
  const char* what;
  std::function<int(int fd)> attempt;  // -1 with errno when refused
};

int write_through_reopen(int fd) {
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  const int reopened = open(path.c_str(), O_RDWR);
  if (reopened == -1) return -1;  // refused at the open: as good
  const int written = static_cast<int>(write(reopened, "x", 1));
  const int error = errno;
  close(reopened);
  errno = error;
  return written;
}

int map_for_writing(int fd) {
  void* mapped = mmap(nullptr, 1, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (mapped == MAP_FAILED) return -1;
  munmap(mapped, 1);
  return 0;
}

const Change kChanges[] = {
    {"pwrite", [](int fd) { return static_cast<int>(pwrite(fd, "x", 1, 0)); }},
    {"pwrite past the end", [](int fd) { return static_cast<int>(pwrite(fd, "x", 1, 1 << 20)); }},
    {"ftruncate to 0", [](int fd) { return ftruncate(fd, 0); }},
    {"ftruncate larger", [](int fd) { return ftruncate(fd, 1 << 20); }},
    {"fallocate", [](int fd) { return fallocate(fd, 0, 0, 1 << 20); }},
    {"a writable shared mapping", map_for_writing},
    {"write through a read-write reopen", write_through_reopen},
};

class WrittenInPlaceTest : public test_support::DescriptorCheckedTest {
 protected:
  test_support::TempDir root_;
};

TEST_F(WrittenInPlaceTest, DescriptorsKeepTheCheckedBytes) {
  const std::string dir = root_ / "set/";
  const SetBytes set = opened_sets::write_set(5, dir, root_ / "keys/");
  std::vector<std::string> lines;
  for (const std::string& name : set.names) lines.push_back(test_support::digests_line(dir + name));
  test_support::LogCapture log;
  ostrel_wifi_check_failure failure;
  ostrel_wifi_config_set* opened =
      open_ostrel_vendor_wifi_config_set(dir.c_str(), (root_ / "keys/").c_str(), 5, &failure);
  ASSERT_NE(opened, nullptr) << "reason " << failure.reason;
  EXPECT_EQ(failure.reason, OSTREL_WIFI_CHECK_OK);

  for (const std::string& name : set.names) rewrite_in_place(dir + name);
  rewrite_in_place(dir + kConfigInfoFileName);
  rewrite_in_place(dir + kConfigInfoFileName + ".sig");

  EXPECT_TRUE(opened_sets::holds(opened, set));
  // The set's own descriptors, then one of the caller's own.
  std::vector<std::pair<std::string, int>> descriptors = {
      {"config-info", ostrel_wifi_config_set_config_info_fd(opened)},
      {"signature", ostrel_wifi_config_set_signature_fd(opened)}};
  for (size_t i = 0; i < set.names.size(); ++i) {
    descriptors.emplace_back(set.names[i], ostrel_wifi_config_set_file_fd(opened, i));
  }
  const int own = ostrel_wifi_config_set_open_file(opened, set.names[1].c_str());
  ASSERT_NE(own, -1);
  for (const auto& [what, fd] : descriptors) {
    for (const Change& change : kChanges) {
      errno = 0;
      EXPECT_EQ(change.attempt(fd), -1) << change.what << " on " << what;
      EXPECT_EQ(errno, EPERM) << change.what << " on " << what;
    }
  }
  // Opened read-only: a write is refused before the seals are asked.
  EXPECT_EQ(write(own, "x", 1), -1);
  EXPECT_EQ(errno, EBADF);
  EXPECT_EQ(write_through_reopen(own), -1);
  EXPECT_EQ(errno, EPERM);
  EXPECT_EQ(bytes_at(own), set.contents[1]);
  close(own);

  EXPECT_TRUE(opened_sets::holds(opened, set));
  close_ostrel_wifi_config_set(opened);
  // The open's lines, and none from what came after.
  EXPECT_EQ(log.lines(), lines);
}

}  // namespace
