// Faults of the C library and of the SHA-1 library, injected by defining
// open, read and the SHA1_* calls in this program: exported from the
// executable, they take precedence over the real ones for the library.
// Each forwards to the real call unless a fault is armed.

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "descriptor_checked_test.h"
#include "fixtures.h"
#include "ostrel_wifi_firmware_config.h"

namespace {

struct Faults {
  std::string path;          // the file whose descriptor is watched
  int watched_fd = -1;
  int opens_of_path = 0;
  int open_eintr = 0;         // interruptions still to give on open
  int read_eintr = 0;         // ... and on read
  size_t read_piece = 0;      // when non-zero, reads return at most this much
  std::vector<size_t> read_requests;
  bool fail_init = false, fail_update = false, fail_final = false;
};
Faults g_faults;

template <typename Fn>
Fn real(const char* name) {
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int open(const char* path, int flags, ...) {
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list args;
    va_start(args, flags);
    mode = va_arg(args, mode_t);
    va_end(args);
  }
  static const auto real_open = real<int (*)(const char*, int, ...)>("open");
  const bool watched = !g_faults.path.empty() && g_faults.path == path;
  if (watched) {
    ++g_faults.opens_of_path;
    if (g_faults.open_eintr > 0) {
      --g_faults.open_eintr;
      errno = EINTR;
      return -1;
    }
  }
  const int fd = real_open(path, flags, mode);
  if (watched) g_faults.watched_fd = fd;
  return fd;
}

extern "C" ssize_t read(int fd, void* buffer, size_t size) {
  static const auto real_read = real<ssize_t (*)(int, void*, size_t)>("read");
  if (fd != -1 && fd == g_faults.watched_fd) {
    g_faults.read_requests.push_back(size);
    if (g_faults.read_eintr > 0) {
      --g_faults.read_eintr;
      errno = EINTR;
      return -1;
    }
    if (g_faults.read_piece != 0 && size > g_faults.read_piece) size = g_faults.read_piece;
  }
  return real_read(fd, buffer, size);
}

extern "C" int SHA1_Init(void* ctx) {
  static const auto real_init = real<int (*)(void*)>("SHA1_Init");
  return g_faults.fail_init ? 0 : real_init(ctx);
}

extern "C" int SHA1_Update(void* ctx, const void* data, size_t size) {
  static const auto real_update = real<int (*)(void*, const void*, size_t)>("SHA1_Update");
  return g_faults.fail_update ? 0 : real_update(ctx, data, size);
}

extern "C" int SHA1_Final(unsigned char* digest, void* ctx) {
  static const auto real_final = real<int (*)(unsigned char*, void*)>("SHA1_Final");
  return g_faults.fail_final ? 0 : real_final(digest, ctx);
}

namespace {

using test_support::DescriptorCheckedTest;
using test_support::error_line;
using test_support::LogCapture;
using test_support::sha1sum_of;
using test_support::TempDir;
using test_support::write_file;
using Lines = std::vector<std::string>;

class Sha1FaultsTest : public DescriptorCheckedTest {
 protected:
  void SetUp() override {
    content_.resize(5000);
    for (size_t i = 0; i < content_.size(); ++i) content_[i] = static_cast<char>(i % 251);
    write_file(path_, content_);
    expected_ = sha1sum_of(path_);
    DescriptorCheckedTest::SetUp();
    g_faults = Faults();
    g_faults.path = path_;
  }
  void TearDown() override {
    g_faults = Faults();
    DescriptorCheckedTest::TearDown();
  }

  TempDir dir_;
  const std::string path_ = dir_ / "config.bin";
  std::string content_;
  std::string expected_;
};

TEST_F(Sha1FaultsTest, ReadsInRequestsOfTheReadBlock) {
  EXPECT_EQ(calc_file_sha1checksum(path_), std::optional<std::string>(expected_));
  EXPECT_EQ(g_faults.read_requests, std::vector<size_t>(6, 1024));  // 4 full, 1 short, end
}

TEST_F(Sha1FaultsTest, InterruptionsAreRepeatedWithoutALine) {
  const struct {
    const char* what;
    int open_eintr, read_eintr;
  } cases[] = {{"open", 3, 0}, {"read", 0, 4}, {"both", 2, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    g_faults = Faults();
    g_faults.path = path_;
    g_faults.open_eintr = c.open_eintr;
    g_faults.read_eintr = c.read_eintr;
    LogCapture log;

    EXPECT_EQ(calc_file_sha1checksum(path_), std::optional<std::string>(expected_));
    EXPECT_EQ(g_faults.opens_of_path, c.open_eintr + 1);
    EXPECT_EQ(log.lines(), Lines{});
  }
}

TEST_F(Sha1FaultsTest, ShortReadsGiveTheDigestOfTheWholeContent) {
  for (size_t piece : {1, 7, 1000}) {
    SCOPED_TRACE(piece);
    g_faults.read_piece = piece;
    LogCapture log;

    EXPECT_EQ(calc_file_sha1checksum(path_), std::optional<std::string>(expected_));
    EXPECT_EQ(log.lines(), Lines{});
  }
}

TEST_F(Sha1FaultsTest, Sha1LibraryFailureGivesNothingWithoutALine) {
  const struct {
    const char* what;
    bool init, update, final_;
    int opens;
  } cases[] = {
      {"init, before the file is opened", true, false, false, 0},
      {"update", false, true, false, 1},
      {"final", false, false, true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    g_faults = Faults();
    g_faults.path = path_;
    g_faults.fail_init = c.init;
    g_faults.fail_update = c.update;
    g_faults.fail_final = c.final_;
    LogCapture log;

    EXPECT_EQ(calc_file_sha1checksum(path_), std::nullopt);
    EXPECT_EQ(g_faults.opens_of_path, c.opens);
    EXPECT_EQ(log.lines(), Lines{});
    expect_descriptors_as_before();
  }
}

TEST_F(Sha1FaultsTest, VerificationOfAFileWhoseDigestFailsSaysSo) {
  g_faults.fail_update = true;
  LogCapture log;

  EXPECT_FALSE(verify_config_file_integrity(path_, expected_));
  EXPECT_EQ(log.lines(), Lines{error_line("failed to get sha1checksum for " + path_)});
}

}  // namespace
