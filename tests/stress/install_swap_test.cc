// Readers open snapshots of a device image's OTA directory through the
// library while `wifi-fw-config install` puts in one set after another, of
// increasing versions: every snapshot that opens must be one whole set, the
// files of the version it carries, and no reader may see a version go back.
// A mix that the check itself refuses (a listed file of another version, a
// digest mismatch) counts as a mix too: an install that rewrote the files
// in place would show one. A reader that still walks the set that an
// install has just removed fails to open for a file that is gone, which is
// allowed: fail closed, never a mix.

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "files.h"
#include "install_support.h"
#include "ostrel_wifi_firmware_config.h"

namespace {

using install_test::Files;

constexpr uint32_t kInstalls = 60;
constexpr int kReaders = 4;

// Each version's files differ from every other's in content and size.
Files files_of(uint32_t version) {
  const std::string v = std::to_string(version);
  return {{"regdb.bin", "regdb " + v},
          {"wlan/board.bin", std::string(5000 + version, static_cast<char>('a' + version % 26))},
          {"wlan/fw/cal.bin", "calibration " + v}};
}

std::string content_of(int fd) {
  std::string content;
  char buffer[4096];
  for (off_t offset = 0;;) {
    const ssize_t n = pread(fd, buffer, sizeof buffer, offset);
    if (n <= 0) return n == 0 ? content : "<read error>";
    content.append(buffer, static_cast<size_t>(n));
    offset += n;
  }
}

// Why set is not the whole set of the version it carries, or an empty string.
std::string mix_in(const ostrel_wifi::ConfigSet& set) {
  if (set.version() < 1 || set.version() > kInstalls)
    return "version " + std::to_string(set.version());
  const Files expected = files_of(set.version());
  if (set.file_count() != expected.size()) return "the wrong number of files";
  for (size_t i = 0; i < set.file_count(); ++i) {
    const auto found = expected.find(set.file_name(i));
    if (found == expected.end()) return std::string("a file of no set: ") + set.file_name(i);
    if (content_of(set.file_fd(i)) != found->second) {
      return found->first + " of another version than " + std::to_string(set.version());
    }
  }
  return std::string();
}

void no_lines(int, const char*, const char*) {}

TEST(InstallSwapTest, ReadersSeeOneWholeSetAcrossInstalls) {
  test_support::TempDir work;
  const std::string root = work / "device/", keys = work / "keys/";
  const std::string target = root + kOtaFirmwareDir;
  install_test::trust(keys);
  const auto source = [&](uint32_t version) {
    return work / ("set-" + std::to_string(version) + "/");
  };
  for (uint32_t version = 1; version <= kInstalls; ++version) {
    install_test::write_set(source(version), version, files_of(version));
  }
  std::filesystem::create_directories(root + "data/vendor/firmware");  // the target's parent
  const auto install = [&](uint32_t version) {
    return install_test::tool({"-q", "install", "--keys", keys, "--root", root, source(version)});
  };
  const install_test::Outcome first = install(1);
  ASSERT_EQ(first.status, 0) << first.err;

  set_ostrel_wifi_log_sink(no_lines);  // the failed opens' lines
  ostrel_wifi::SetRules rules;
  rules.keys_dir = keys;
  std::atomic<bool> stop{false};
  std::atomic<long> opened{0}, failed{0}, mixes{0};
  std::mutex first_mix_mutex;
  std::string first_mix;
  std::vector<std::thread> readers;
  for (int r = 0; r < kReaders; ++r) {
    readers.emplace_back([&] {
      uint32_t last = 0;
      while (!stop.load()) {
        ostrel_wifi::CheckReport report;
        const ostrel_wifi::ConfigSet set =
            ostrel_wifi::open_config_set(target, rules, nullptr, &report);
        std::string why;
        if (!set) {
          failed.fetch_add(1);
          if (report.reason == OSTREL_WIFI_CHECK_FILE_MISMATCH) why = "a digest mismatch";
        } else {
          opened.fetch_add(1);
          why = mix_in(set);
        }
        if (set && why.empty() && set.version() < last) {
          why = "version " + std::to_string(set.version()) + " after " + std::to_string(last);
        }
        if (set) last = set.version();
        if (!why.empty()) {
          mixes.fetch_add(1);
          std::lock_guard<std::mutex> lock(first_mix_mutex);
          if (first_mix.empty()) first_mix = why;
        }
      }
    });
  }
  int installed = 1;
  for (uint32_t version = 2; version <= kInstalls; ++version) {
    const install_test::Outcome outcome = install(version);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    installed += outcome.status == 0;
  }
  stop.store(true);
  for (std::thread& reader : readers) reader.join();
  set_ostrel_wifi_log_sink(nullptr);

  printf("%d installs; readers opened %ld snapshots, %ld failed to open, %ld mixes\n", installed,
         opened.load(), failed.load(), mixes.load());
  EXPECT_EQ(mixes.load(), 0) << first_mix;
  EXPECT_GE(installed, 50);
  EXPECT_GT(opened.load(), static_cast<long>(kInstalls));
}

}  // namespace
