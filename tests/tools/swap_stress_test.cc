// Two signed sets swapped in the OTA place while status runs: every answer
// is about one set, judged by the config-info file's SHA-256 it names.

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "files.h"
#include "signed_device.h"
#include "signed_set.h"
#include "tool_process.h"

namespace tool_test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr char kInfo[] = "ostrel_wifi_firmware_config_info.pb";
constexpr char kSig[] = "ostrel_wifi_firmware_config_info.pb.sig";
constexpr int kReaders = 4;
// Each run lasts this long, and until it has this many answers (or gives up).
constexpr auto kRunFor = std::chrono::seconds(2);
constexpr auto kGiveUpAfter = std::chrono::seconds(20);
constexpr int kEnoughAnswers = 40;

// One complete signed set, every file's bytes its own.
struct Set {
  uint32_t version;
  std::string dir;                 // its master copy
  std::vector<std::string> names;  // as listed
  std::string config_info_sha256;
};

Set make_set(SignedDevice& device, uint32_t version) {
  const std::string v = std::to_string(version);
  Set set = {
      version, device.root() + "sets/" + v + "/", {"board.bin", "regdb.bin", "sub/cal.bin"}, ""};
  device.pack_signed(set.dir, version,
                     {{"board.bin", "board of set " + v},
                      {"regdb.bin", "regdb " + v + v},
                      {"sub/cal.bin", std::string(1000 + version, 'c')}},
                     test_support::trusted_key());
  set.config_info_sha256 = test_support::sha256sum_of(set.dir + kInfo);
  return set;
}

struct Counts {
  int answers = 0, authentic_5 = 0, authentic_6 = 0, refused = 0, mixed = 0;
  int seen_5 = 0, seen_6 = 0;  // answers about each set, refused ones too
  std::string first_mix;
};

// Judges one answer of status --json: about one of the sets, all of it
// that set's; authentic, or refused as not authentic.
void judge(const Outcome& answer, const Set sets[2], const std::string& key_id, Counts* counts) {
  ++counts->answers;
  const auto mixed = [&](const std::string& why) {
    if (counts->mixed++ == 0) {
      counts->first_mix = why + ": exit " + std::to_string(answer.status) + ", " + answer.out;
    }
  };
  const json document = json::parse(answer.out, nullptr, /*allow_exceptions=*/false);
  if (!document.is_object() || !document.contains("ota")) return mixed("no document");
  const json& ota = document["ota"];
  const Set* set = nullptr;
  for (int i = 0; i < 2; ++i) {
    if (ota.value("config_info_sha256", json()) == sets[i].config_info_sha256) set = &sets[i];
  }
  if (set == nullptr) return mixed("a config-info file of neither set");
  if (ota["config_version"] != set->version) return mixed("the version of the other set");
  json names = json::array();
  for (const json& file : ota["files"]) names.push_back(file["file_name"]);
  if (names != set->names) return mixed("the names of the other set");
  ++(set->version == 5 ? counts->seen_5 : counts->seen_6);

  if (document["verdict"] != "authentic") {
    if (answer.status != 1 || document["verdict"] != "not_authentic") {
      return mixed("neither authentic nor refused");
    }
    ++counts->refused;
    return;
  }
  for (const json& file : ota["files"]) {
    if (file["verdict"] != "intact") return mixed("authentic with a file not intact");
  }
  const json valid = {{"verdict", "valid"}, {"key_id", key_id}, {"key_ids", json::array({key_id})}};
  if (answer.status != 0 || document["signature"] != valid ||
      document["integrity"] != json{{"verdict", "intact"}}) {
    return mixed("authentic without its signature, integrity or exit status");
  }
  ++(set->version == 5 ? counts->authentic_5 : counts->authentic_6);
}

// Runs writer as fast as it can while kReaders threads run status --json
// on the device in a loop; returns what they found.
Counts run_readers(const SignedDevice& device, const Set sets[2],
                   const std::function<bool()>& writer, int* writes) {
  std::atomic<bool> stop{false}, writer_failed{false};
  int writer_error = 0;
  std::thread writing([&] {
    while (!stop) {
      if (!writer()) {
        writer_error = errno;
        writer_failed = true;
        return;
      }
      ++*writes;
    }
  });
  std::mutex mutex;
  Counts total;
  const Clock::time_point start = Clock::now();
  std::vector<std::thread> readers;
  for (int r = 0; r < kReaders; ++r) {
    readers.emplace_back([&] {
      for (;;) {
        const Clock::duration elapsed = Clock::now() - start;
        {
          const std::lock_guard<std::mutex> lock(mutex);
          if (writer_failed || elapsed >= kGiveUpAfter ||
              (elapsed >= kRunFor && total.answers >= kEnoughAnswers)) {
            return;
          }
        }
        const Outcome answer = run_tool({"-q", "status", "--json", "--root", device.root()});
        const std::lock_guard<std::mutex> lock(mutex);
        judge(answer, sets, device.key_id(), &total);
      }
    });
  }
  for (std::thread& reader : readers) reader.join();
  stop = true;
  writing.join();
  EXPECT_FALSE(writer_failed) << "the writer failed: " << strerror(writer_error);
  return total;
}

void print(const char* run, const Counts& counts, int writes) {
  std::cout << run << ": " << counts.answers << " answers (" << counts.seen_5 << " about set 5, "
            << counts.seen_6 << " about set 6): " << counts.authentic_5 << " authentic 5, "
            << counts.authentic_6 << " authentic 6, " << counts.refused << " refused, "
            << counts.mixed << " mixed; " << writes << " writes" << std::endl;
}

class SwapStressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The default copy, as floor, below both sets.
    ASSERT_EQ(run_tool({"pack", "--config-version", "1", "--dir", device_.vendor(), "factory.bin"})
                  .status,
              0);
    sets_[0] = make_set(device_, 5);
    sets_[1] = make_set(device_, 6);
    fs::create_directories(fs::path(place_).parent_path());
    fs::copy(sets_[0].dir, place_, fs::copy_options::recursive);
  }

  SignedDevice device_;
  Set sets_[2];
  // The OTA place, without its trailing slash, and the set beside it.
  const std::string place_ = device_.ota().substr(0, device_.ota().size() - 1);
  const std::string other_ = place_ + "-other";
};

// The installer's move: the other set's whole directory exchanged with the
// place's. Every answer is authentic, and about one set.
TEST_F(SwapStressTest, DirectoriesExchangedAsAWhole) {
  fs::copy(sets_[1].dir, other_, fs::copy_options::recursive);
  int writes = 0;
  const Counts counts = run_readers(
      device_, sets_,
      [&] {
        return renameat2(AT_FDCWD, place_.c_str(), AT_FDCWD, other_.c_str(), RENAME_EXCHANGE) == 0;
      },
      &writes);
  print("directories exchanged", counts, writes);
  EXPECT_EQ(counts.mixed, 0) << counts.first_mix;
  EXPECT_EQ(counts.refused, 0);
  EXPECT_GT(counts.authentic_5, 0);
  EXPECT_GT(counts.authentic_6, 0);
  EXPECT_GT(writes, counts.answers);  // the sets did change under the readers
}

// The files replaced one by one with the other set's (each atomically):
// refusals are allowed, answers mixed from both sets never.
TEST_F(SwapStressTest, FilesReplacedOneByOne) {
  const std::vector<std::string> files = {kInfo, kSig, "board.bin", "regdb.bin", "sub/cal.bin"};
  const std::string staged = place_ + "-staged";
  size_t next = 0;  // of files, over both sets in turn
  int writes = 0;
  const Counts counts = run_readers(
      device_, sets_,
      [&] {
        const Set& from = sets_[(next / files.size() + 1) % 2];
        const std::string& name = files[next % files.size()];
        next = (next + 1) % (2 * files.size());
        unlink(staged.c_str());
        return link((from.dir + name).c_str(), staged.c_str()) == 0 &&
               rename(staged.c_str(), (device_.ota() + name).c_str()) == 0;
      },
      &writes);
  print("files replaced one by one", counts, writes);
  EXPECT_EQ(counts.mixed, 0) << counts.first_mix;
  EXPECT_GT(counts.seen_5, 0);
  EXPECT_GT(counts.seen_6, 0);
  EXPECT_GT(writes, counts.answers);
}

}  // namespace
}  // namespace tool_test
