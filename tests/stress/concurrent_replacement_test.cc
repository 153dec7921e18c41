// Every entry point called from many threads while another thread keeps
// replacing the config-info file and the listed files, each by an atomic
// rename, switching between two complete config sets.
//
// Set A (version 1) lists a1.bin and a2.bin; set B (version 2) lists
// b1.bin and b2.bin. The listed files keep their content across
// replacements, so whichever config-info file a reader sees, its listed
// files match: every integrity check must pass, every version must be 1 or
// 2, and every loaded message must be exactly one of the two sets.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "ostrel_wifi_firmware_config.h"

namespace {

using test_support::encode_config_info;
using test_support::open_descriptor_count;
using test_support::sha1sum_of;
using test_support::TempDir;
using test_support::write_file;

constexpr int kReaders = 8;
constexpr int kIterationsPerReader = 10000;
constexpr auto kTimeLimit = std::chrono::seconds(60);

std::atomic<int> g_error_lines{0};
void count_errors(int priority, const char*, const char*) {
  if (priority == OSTREL_WIFI_LOG_ERROR) g_error_lines.fetch_add(1, std::memory_order_relaxed);
}

void replace(const std::string& path, const std::string& bytes, const std::string& temp) {
  write_file(temp, bytes);
  ASSERT_EQ(rename(temp.c_str(), path.c_str()), 0);
}

TEST(ConcurrentReplacementTest, ReadersSeeOneCompleteSetOrTheOther) {
  TempDir dir;
  const std::string info_path = dir / kConfigInfoFileName;
  const char* const names[] = {"a1.bin", "a2.bin", "b1.bin", "b2.bin"};
  std::string content[4], sha1[4], hex_of_sha1_start[4];
  for (int i = 0; i < 4; ++i) {
    content[i] = std::string(3000 + 700 * i, static_cast<char>('p' + i));
    write_file(dir / names[i], content[i]);
    sha1[i] = sha1sum_of(dir / names[i]);
    char text[5];
    snprintf(text, sizeof text, "%02x%02x", sha1[i][0], sha1[i][1]);
    hex_of_sha1_start[i] = text;
  }
  const std::string set_a = encode_config_info(1, {{names[0], sha1[0]}, {names[1], sha1[1]}});
  const std::string set_b = encode_config_info(2, {{names[2], sha1[2]}, {names[3], sha1[3]}});
  write_file(info_path, set_a);

  const int descriptors_before = open_descriptor_count();
  set_ostrel_wifi_log_sink(count_errors);
  std::atomic<bool> stop{false};
  std::atomic<int> bad_results{0};
  std::atomic<long> calls{0}, replacements{0};
  std::atomic<int> seen_version[3] = {};
  const auto deadline = std::chrono::steady_clock::now() + kTimeLimit;

  std::thread writer([&] {
    for (long round = 0; !stop.load(); ++round) {
      replace(info_path, round % 2 == 0 ? set_b : set_a, dir / "info.tmp");
      const int k = static_cast<int>(round % 4);
      replace(dir / names[k], content[k], dir / "file.tmp");
      replacements.fetch_add(2);
    }
  });

  std::vector<std::thread> readers;
  for (int t = 0; t < kReaders; ++t) {
    readers.emplace_back([&] {
      const auto expect = [&](bool ok) {
        if (!ok) bad_results.fetch_add(1);
      };
      for (int i = 0; i < kIterationsPerReader && std::chrono::steady_clock::now() < deadline;
           ++i) {
        const uint32_t v = get_config_version(info_path);
        expect(v == 1 || v == 2);
        if (v == 1 || v == 2) seen_version[v].fetch_add(1);
        const uint32_t dv = get_ostrel_vendor_wifi_config_version(dir.path().c_str());
        expect(dv == 1 || dv == 2);
        const auto info = get_firmware_config_info(info_path);
        expect(info.has_value() &&
               (info->SerializeAsString() == set_a || info->SerializeAsString() == set_b));
        expect(verify_ostrel_vendor_wifi_config_integrity(dir.path().c_str()));
        const int k = i % 4;
        expect(calc_file_sha1checksum(dir / names[k]) == std::optional<std::string>(sha1[k]));
        expect(verify_config_file_integrity(dir / names[k], sha1[k]));
        expect(hex_string(sha1[k].data(), 2) == hex_of_sha1_start[k]);
        // The built-in locations do not exist here: each call fails alike.
        expect(get_ostrel_default_vendor_wifi_config_version() == kNoConfigVersion);
        expect(get_ostrel_ota_updated_wifi_config_version() == kNoConfigVersion);
        expect(!get_ota_updated_firmware_config_info().has_value());
        expect(!verify_ostrel_ota_updated_wifi_config_integrity());
        calls.fetch_add(11);
      }
    });
  }
  for (std::thread& reader : readers) reader.join();
  stop.store(true);
  writer.join();
  set_ostrel_wifi_log_sink(nullptr);

  printf("%d threads made %ld calls while the files were replaced %ld times\n", kReaders,
         calls.load(), replacements.load());
  EXPECT_EQ(bad_results.load(), 0);
  // Both sets were seen, so the reads did overlap the replacements.
  EXPECT_GT(seen_version[1].load(), 0);
  EXPECT_GT(seen_version[2].load(), 0);
  // Only the built-in locations log: 5 lines per iteration.
  EXPECT_EQ(g_error_lines.load(), calls.load() / 11 * 5);
  EXPECT_EQ(open_descriptor_count(), descriptors_before);
}

}  // namespace
