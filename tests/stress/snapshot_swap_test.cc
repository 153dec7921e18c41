// Opened sets taken while another thread keeps changing the set between
// two complete signed sets, version 5 and version 6, whose every file
// differs: every set that opens must hold one of the two exactly (its
// version, and every byte of every descriptor it hands out).
//
// First the writer exchanges two whole directories into the place
// (renameat2 with RENAME_EXCHANGE), as fast as it can: the place always
// holds one complete set, so every open must succeed. Then it replaces the
// place's files one by one with the other set's (a rename of a prepared
// link over each), starting at another file each round: most opens then
// meet a mixed directory and must refuse it, and an open that ran wholly
// while the place held one complete set must succeed with that set. Every
// fifth round the writer holds the complete set until one such open
// succeeds (or 100 ms pass), so that both versions are seen.

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "opened_sets.h"
#include "ostrel_wifi_firmware_config.h"

namespace {

using opened_sets::SetBytes;
using test_support::TempDir;

constexpr int kReaders = 8;
constexpr auto kRunTime = std::chrono::seconds(2);
constexpr uint32_t kFloor = 5;

std::atomic<long> g_error_lines{0};
void count_errors(int priority, const char*, const char*) {
  if (priority == OSTREL_WIFI_LOG_ERROR) g_error_lines.fetch_add(1, std::memory_order_relaxed);
}

// What the readers saw.
struct Counts {
  std::atomic<long> opens{0};
  std::atomic<long> opened[2] = {};  // version 5, version 6
  std::atomic<long> refused{0};
  std::atomic<long> mixed{0};  // opened, and not exactly one of the sets
  std::atomic<long> refused_while_complete{0};
  std::atomic<long> wrong_version_while_complete{0};
  std::atomic<long> opened_while_complete{0};
  std::map<int, long> reasons;  // of the refusals, merged after the run
};

// The writer's progress: even while the place holds one complete set (in
// the file-by-file run, the set of complete_version()), odd while it is
// being changed. Stays 0 in the exchange run, where every state is
// complete.
std::atomic<unsigned long> g_generation{0};
uint32_t complete_version(unsigned long generation) { return (generation / 2) % 2 == 0 ? 5 : 6; }

class SnapshotSwapTest : public ::testing::Test {
 protected:
  SnapshotSwapTest() : place_(root_ / "place/"), keys_(root_ / "keys/") {}

  void SetUp() override {
    g_generation.store(0);
    g_error_lines.store(0);
    set_ostrel_wifi_log_sink(count_errors);
    descriptors_before_ = test_support::open_descriptor_count();
  }
  void TearDown() override {
    set_ostrel_wifi_log_sink(nullptr);
    EXPECT_EQ(test_support::open_descriptor_count(), descriptors_before_);
  }

  // Runs kReaders readers of the place for kRunTime beside writer, which
  // is told to stop through its argument.
  template <typename Writer>
  void run(Writer&& writer, Counts* counts) {
    std::atomic<bool> stop{false};
    std::thread writing([&] { writer(stop); });
    std::vector<std::thread> readers;
    std::vector<std::map<int, long>> reasons(kReaders);
    for (int t = 0; t < kReaders; ++t) {
      readers.emplace_back([&, t] { read_place(stop, counts, &reasons[t]); });
    }
    std::this_thread::sleep_for(kRunTime);
    stop.store(true);
    for (std::thread& reader : readers) reader.join();
    writing.join();
    for (const auto& of_reader : reasons) {
      for (const auto& [reason, n] : of_reader) counts->reasons[reason] += n;
    }
  }

  void read_place(const std::atomic<bool>& stop, Counts* counts, std::map<int, long>* reasons) {
    while (!stop.load()) {
      const unsigned long before = g_generation.load();
      ostrel_wifi_check_failure failure;
      ostrel_wifi_config_set* opened =
          open_ostrel_vendor_wifi_config_set(place_.c_str(), keys_.c_str(), kFloor, &failure);
      const bool complete_throughout = before % 2 == 0 && g_generation.load() == before;
      counts->opens.fetch_add(1);
      if (opened == nullptr) {
        counts->refused.fetch_add(1);
        ++(*reasons)[failure.reason];
        if (complete_throughout) counts->refused_while_complete.fetch_add(1);
        continue;
      }
      const uint32_t version = ostrel_wifi_config_set_version(opened);
      const SetBytes* expected = version == 5 ? &set5_ : version == 6 ? &set6_ : nullptr;
      if (expected != nullptr && opened_sets::holds(opened, *expected)) {
        counts->opened[version - 5].fetch_add(1);
      } else {
        counts->mixed.fetch_add(1);
      }
      if (complete_throughout) {
        counts->opened_while_complete.fetch_add(1);
        if (versions_follow_generation_ && version != complete_version(before)) {
          counts->wrong_version_while_complete.fetch_add(1);
        }
      }
      close_ostrel_wifi_config_set(opened);
    }
  }

  static void print(const char* run, long changes, const Counts& counts) {
    printf("%s: %d readers made %ld opens while the writer made %ld changes: %ld opened at "
           "version 5, %ld at version 6, %ld mixed, %ld refused",
           run, kReaders, counts.opens.load(), changes, counts.opened[0].load(),
           counts.opened[1].load(), counts.mixed.load(), counts.refused.load());
    for (const auto& [reason, n] : counts.reasons) printf(" (%ld with reason %d)", n, reason);
    printf("; %ld opens ran wholly while the place held one complete set\n",
           counts.opened_while_complete.load() + counts.refused_while_complete.load());
  }

  TempDir root_;
  const std::string place_, keys_;
  SetBytes set5_, set6_;
  bool versions_follow_generation_ = false;  // the file-by-file run
  int descriptors_before_ = 0;
};

TEST_F(SnapshotSwapTest, DirectoriesExchanged) {
  const std::string other = root_ / "other/";
  set5_ = opened_sets::write_set(5, place_, keys_);
  set6_ = opened_sets::write_set(6, other, keys_);

  std::atomic<long> exchanges{0};
  std::atomic<int> exchange_error{0};
  Counts counts;
  run(
      [&](const std::atomic<bool>& stop) {
        while (!stop.load()) {
          if (renameat2(AT_FDCWD, place_.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE) != 0) {
            exchange_error.store(errno);
            return;
          }
          exchanges.fetch_add(1);
        }
      },
      &counts);
  print("exchanged directories", exchanges.load(), counts);

  ASSERT_EQ(exchange_error.load(), 0) << "renameat2: " << strerror(exchange_error.load());
  EXPECT_EQ(counts.mixed.load(), 0);
  // The place always holds one complete set.
  EXPECT_EQ(counts.refused.load(), 0);
  EXPECT_EQ(g_error_lines.load(), 0);
  EXPECT_GT(counts.opened[0].load(), 0);
  EXPECT_GT(counts.opened[1].load(), 0);
  EXPECT_GT(exchanges.load(), 0);
}

TEST_F(SnapshotSwapTest, FilesReplacedOneByOne) {
  const std::string sources[2] = {root_ / "set5/", root_ / "set6/"};
  set5_ = opened_sets::write_set(5, place_, keys_);
  opened_sets::write_set(5, sources[0], keys_);
  set6_ = opened_sets::write_set(6, sources[1], keys_);
  std::vector<std::string> files = set5_.names;
  files.push_back(kConfigInfoFileName);
  files.push_back(std::string(kConfigInfoFileName) + ".sig");
  versions_follow_generation_ = true;

  std::atomic<long> replacements{0};
  std::atomic<int> replace_error{0};
  Counts counts;
  run(
      [&](const std::atomic<bool>& stop) {
        const std::string prepared = place_ + "prepared";
        for (size_t round = 0; !stop.load(); ++round) {
          const std::string& source = sources[(round + 1) % 2];  // round 0 makes version 6
          g_generation.fetch_add(1);
          for (size_t k = 0; k < files.size(); ++k) {
            const std::string& name = files[(round + k) % files.size()];
            if (link((source + name).c_str(), prepared.c_str()) != 0 ||
                rename(prepared.c_str(), (place_ + name).c_str()) != 0) {
              replace_error.store(errno);
              return;
            }
            replacements.fetch_add(1);
          }
          const long seen = counts.opened_while_complete.load();
          g_generation.fetch_add(1);
          if (round % 5 == 4) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
            while (counts.opened_while_complete.load() == seen &&
                   std::chrono::steady_clock::now() < until && !stop.load()) {
              std::this_thread::yield();
            }
          }
        }
      },
      &counts);
  print("files replaced one by one", replacements.load(), counts);

  ASSERT_EQ(replace_error.load(), 0) << "replacing a file: " << strerror(replace_error.load());
  EXPECT_EQ(counts.mixed.load(), 0);
  EXPECT_EQ(counts.refused_while_complete.load(), 0);
  EXPECT_EQ(counts.wrong_version_while_complete.load(), 0);
  EXPECT_GT(counts.opened[0].load(), 0);
  EXPECT_GT(counts.opened[1].load(), 0);
  EXPECT_GT(counts.refused.load(), 0) << "no open met a mixed directory";
}

}  // namespace
