// Every file the library opens is opened close-on-exec: a host that forks
// and runs a helper while another thread is inside the library must not
// hand the helper the library's descriptor. The flags are those that the
// definitions of open, openat, open64 and openat64 in injected_faults.cc
// receive.
//
// A file opened through a raw system call (openat2) passes none of those
// definitions: such an opener needs a check of its own beside this table.

#include <fcntl.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "descriptor_checked_test.h"
#include "fixtures.h"
#include "injected_faults.h"
#include "ostrel_wifi_firmware_config.h"

namespace {

using test_support::DescriptorCheckedTest;
using test_support::encode_config_info;
using test_support::Faults;
using test_support::g_faults;
using test_support::LogCapture;
using test_support::sha1sum_of;
using test_support::TempDir;
using test_support::write_file;

class CloseOnExecTest : public DescriptorCheckedTest {
 protected:
  void SetUp() override {
    write_file(a_, "a");
    write_file(b_, "b");
    write_file(info_,
               encode_config_info(3, {{"a.bin", sha1sum_of(a_)}, {"b/c.bin", sha1sum_of(b_)}}));
    DescriptorCheckedTest::SetUp();
  }
  void TearDown() override {
    g_faults = Faults();
    DescriptorCheckedTest::TearDown();
  }

  TempDir dir_;
  const std::string info_ = dir_ / kConfigInfoFileName;
  const std::string a_ = dir_ / "a.bin";
  const std::string b_ = dir_ / "b/c.bin";
  LogCapture log_;  // keeps the checksum lines off standard error
};

TEST_F(CloseOnExecTest, EveryFileTheLibraryOpensIsOpenedCloseOnExec) {
  // Each of the library's opens, with the files it opens, in order.
  const struct {
    const char* what;
    std::function<void()> call;
    std::vector<std::string> opened;
  } cases[] = {
      {"the config-info file, by the loader", [&] { get_firmware_config_info(info_); }, {info_}},
      {"a listed file, by the checksum", [&] { calc_file_sha1checksum(a_); }, {a_}},
      {"the set's directory, held, then the config-info file and each listed file below it, "
       "by the integrity walk",
       [&] { EXPECT_TRUE(verify_ostrel_vendor_wifi_config_integrity(dir_.path().c_str())); },
       {dir_.path(), info_, a_, b_}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    g_faults = Faults();
    g_faults.record_opens_under = dir_.path();

    c.call();

    std::vector<std::string> opened;
    for (const test_support::OpenCall& open_call : g_faults.opens) {
      opened.push_back(open_call.path);
      EXPECT_NE(open_call.flags & O_CLOEXEC, 0) << open_call.path;
    }
    EXPECT_EQ(opened, c.opened);
  }
}

}  // namespace
