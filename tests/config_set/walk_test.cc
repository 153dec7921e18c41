// The walk over a set's listed files against its bound, at a scale of bytes
// (the bound is the walk's own: kMaxStreamedSetSize or kMaxConfigSetSize
// where the library runs it): files that together hold exactly the bound
// pass, one byte more fails at the file that crosses it, unread; and a
// file that holds more when read than when it was opened is read for no
// more than the bound leaves.

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config_set/rules.h"
#include "config_set/walk.h"
#include "files.h"
#include "fixtures.h"
#include "handed_over.h"
#include "ostrel_wifi_firmware_config.h"
#include "platform/unique_fd.h"

namespace {

using ostrel_wifi::FileVerdict;
using ostrel_wifi::Status;
using ostrel_wifi::config_set::Walk;
using ostrel_wifi::config_set::walk_files;
using test_support::debug_line;
using test_support::error_line;
using test_support::LogCapture;
using Lines = std::vector<std::string>;

constexpr uint64_t kBound = 100;

struct Walked {
  Status status;
  size_t failed_index = SIZE_MAX;
  std::vector<FileVerdict> verdicts;
};

// The walk of the check (authenticity or integrity) over the files of dir
// that info lists, with the bound kBound.
Walked walk(const std::string& dir, const FirmwareConfigInfo& info, bool authenticity) {
  const ostrel_wifi::platform::UniqueFd dir_fd(
      open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  EXPECT_NE(dir_fd.get(), -1);
  const std::string prefix;
  const Walk walk = {dir_fd.get(),
                     &dir,
                     authenticity ? &ostrel_wifi::config_set::kAuthenticityRules
                                  : &ostrel_wifi::config_set::kIntegrityRules,
                     &prefix,
                     /*in_root=*/false,
                     nullptr,
                     kBound};
  Walked walked;
  walked.status = walk_files(
      walk, info, /*go=*/true,
      [&](const ConfigFile&, const std::string&, FileVerdict verdict) {
        walked.verdicts.push_back(verdict);
      },
      &walked.failed_index);
  return walked;
}

// info listing the files of dir with these sizes (each made of 'x'), their
// checksums and sizes recorded.
FirmwareConfigInfo listing(const test_support::TempDir& dir, const std::vector<size_t>& sizes) {
  FirmwareConfigInfo info;
  for (size_t i = 0; i < sizes.size(); ++i) {
    const std::string name = "f" + std::to_string(i);
    test_support::write_file(dir / name, std::string(sizes[i], 'x'));
    ConfigFile* entry = info.add_config_files();
    entry->set_file_name(name);
    entry->set_sha1_checksum(test_support::sha1sum_of(dir / name));
    entry->set_sha256_checksum(test_support::sha256sum_of(dir / name));
    entry->set_size(sizes[i]);
  }
  return info;
}

std::string too_large_line(const char* check, const std::string& dir, const std::string& path) {
  return error_line(std::string(check) + " check: config set in " + dir + " holds more than " +
                    std::to_string(kBound) + " bytes: " + path + " refused.");
}

TEST(WalkTest, TheFilesTogetherHoldAtMostTheBound) {
  const struct {
    std::vector<size_t> sizes;
    int crossing;  // the file that takes the set past the bound, or -1
  } cases[] = {
      {{60, 40}, -1}, {{100}, -1}, {{60, 41}, 1}, {{101}, 0}, {{0, 100, 0}, -1}, {{0, 100, 1}, 2},
  };
  for (const bool authenticity : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(authenticity ? "authenticity" : "integrity") + " crossing " +
                   std::to_string(c.crossing));
      const test_support::TempDir dir;
      const FirmwareConfigInfo info = listing(dir, c.sizes);
      LogCapture log;
      const Walked walked = walk(dir.path(), info, authenticity);
      Lines expected;
      const size_t checked = c.crossing == -1 ? c.sizes.size() : static_cast<size_t>(c.crossing);
      // A signed set's recorded sizes are summed before any file is opened.
      for (size_t i = 0; i < checked && !(authenticity && c.crossing != -1); ++i) {
        const std::string path = dir / ("f" + std::to_string(i));
        expected.push_back(authenticity ? test_support::digests_line(path)
                                        : debug_line("The checksum of file: " + path + " is " +
                                                     test_support::sha1sum_of(path)));
      }
      if (c.crossing != -1) {
        const std::string path = dir / ("f" + std::to_string(c.crossing));
        expected.push_back(
            too_large_line(authenticity ? "authenticity" : "integrity", dir.path(), path));
        if (!authenticity) {
          expected.push_back(error_line(
              "integrity check failure for file: " + path +
              ", expected checksum is: " + info.config_files(c.crossing).sha1_checksum()));
        }
      }
      // The walk's failure carries its last line; the lines before it are
      // logged.
      test_support::expect_handed_over(log.lines(), walked.status.message(), expected);
      EXPECT_EQ(walked.status.reason(),
                c.crossing == -1 ? OSTREL_WIFI_CHECK_OK : OSTREL_WIFI_CHECK_TOO_LARGE);
      EXPECT_EQ(walked.failed_index, c.crossing == -1 ? SIZE_MAX : static_cast<size_t>(c.crossing));
      ASSERT_EQ(walked.verdicts.size(), c.sizes.size());
      if (c.crossing != -1) {
        EXPECT_EQ(walked.verdicts[c.crossing], FileVerdict::kRefused);
      }
    }
  }
}

// A file of /proc has size 0 when opened and holds more when read: the read
// stops at what the bound leaves, one byte past it.
TEST(WalkTest, AFileIsReadForNoMoreThanTheBoundLeaves) {
  const std::string dir = "/proc/self/";
  FirmwareConfigInfo info;
  info.add_config_files()->set_file_name("status");
  LogCapture log;
  const Walked walked = walk(dir, info, /*authenticity=*/false);
  EXPECT_EQ(walked.status.reason(), OSTREL_WIFI_CHECK_TOO_LARGE);
  EXPECT_EQ(walked.failed_index, 0u);
  test_support::expect_handed_over(
      log.lines(), walked.status.message(),
      {too_large_line("integrity", dir, dir + "status"),
       error_line("integrity check failure for file: " + dir + "status, expected checksum is: ")});
}

}  // namespace
