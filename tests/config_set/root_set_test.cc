// The device's OTA set of an image below a root: links in the image resolve
// inside it (through openat2) or are refused (on a kernel without it, this
// program linked with support/no_openat2.cc), and a valid set outside the
// image that its links point to is never found.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "handed_over.h"
#include "openat2_probe.h"
#include "ostrel_wifi_firmware_config.h"
#include "signed_device.h"

namespace {

namespace fs = std::filesystem;
using test_support::error_line;
using test_support::has_openat2;
using test_support::LogCapture;
using test_support::read_error_line;
using test_support::sha1sum_of;
using test_support::TempDir;
using test_support::write_file;
using tool_test::SignedDevice;
using Lines = std::vector<std::string>;

// root without its final "/", as lines join it to a built-in directory.
std::string joined(const std::string& root, const char* dir) {
  return root.substr(0, root.size() - 1) + dir;
}

// The C opener's answer and the C++ one's must agree, the C++ one handing
// over the failure's line that the C one logs; returns the reason.
int open_both(const std::string& root, uint32_t* version, Lines* lines) {
  ostrel_wifi_check_failure failure = {-1, 0};
  LogCapture log;
  ostrel_wifi::ConfigSet c(open_ostrel_ota_updated_wifi_config_set_in_root(root.c_str(), &failure));
  const Lines c_lines = log.lines();
  ostrel_wifi::CheckReport report;
  LogCapture cxx_log;
  const ostrel_wifi::ConfigSet cxx = ostrel_wifi::open_ota_config_set(root, nullptr, &report);
  test_support::expect_handed_over(cxx_log.lines(), report.message, c_lines);
  EXPECT_EQ(report.reason, failure.reason);
  EXPECT_EQ(static_cast<bool>(cxx), static_cast<bool>(c));
  *version = c.version();
  *lines = c_lines;
  return failure.reason;
}

Lines without_debug(const Lines& lines) {
  Lines errors;
  for (const std::string& line : lines) {
    if (line.rfind("D ", 0) != 0) errors.push_back(line);
  }
  return errors;
}

TEST(RootSetTest, LinksOutOfTheImageNeverFindTheSetTheyPointTo) {
  SignedDevice outside;
  outside.pack_ota(7, {{"board.bin", "outside board"}});
  uint32_t version;
  Lines lines;
  ASSERT_EQ(open_both(outside.root(), &version, &lines), OSTREL_WIFI_CHECK_OK);

  // The image's vendor partition an absolute link, its data partition a
  // relative one, both to the device outside.
  TempDir image;
  fs::create_symlink(outside.root() + "vendor", image / "vendor");
  fs::create_symlink("../" + fs::path(outside.root()).parent_path().filename().string() + "/data",
                     image / "data");
  ASSERT_TRUE(fs::exists(image / "data/vendor/firmware/wifi/board.bin"));

  const int reason = open_both(image.path(), &version, &lines);
  EXPECT_EQ(version, kNoConfigVersion);
  if (has_openat2()) {
    // In the image, neither link leads anywhere: no keys, no OTA copy.
    EXPECT_EQ(reason, OSTREL_WIFI_CHECK_CONFIG_INFO_UNREADABLE);
    const std::string info = joined(image.path(), kOtaFirmwareDir) + kConfigInfoFileName;
    // The default copy, read for the floor without keys too, is not there either.
    const std::string default_copy = joined(image.path(), kVendorFirmwareDir) + kConfigInfoFileName;
    EXPECT_EQ(lines, (Lines{read_error_line(default_copy, ENOENT), read_error_line(info, ENOENT),
                            error_line("integrity check: no config info file or file info is not "
                                       "available.")}));
  } else {
    EXPECT_EQ(reason, OSTREL_WIFI_CHECK_SIGNATURE_INVALID);
    EXPECT_EQ(lines, (Lines{error_line("authenticity check: keys directory " +
                                       joined(image.path(), kTrustedKeysDir) +
                                       " cannot be read: Too many levels of symbolic links.")}));
  }
}

TEST(RootSetTest, LinksInsideTheImageResolveInItOrAreRefused) {
  SignedDevice image;
  image.pack_ota(7, {{"board.bin", "board"}});
  fs::rename(image.root() + "vendor", image.root() + "real-vendor");
  fs::create_symlink("/real-vendor", image.root() + "vendor");
  fs::create_directory(image.root() + "real");
  fs::rename(image.root() + "data", image.root() + "real/data");
  fs::create_symlink("real/data", image.root() + "data");

  uint32_t version;
  Lines lines;
  const int reason = open_both(image.root(), &version, &lines);
  if (has_openat2()) {
    EXPECT_EQ(reason, OSTREL_WIFI_CHECK_OK);
    EXPECT_EQ(version, 7u);
    EXPECT_EQ(without_debug(lines), Lines{});
  } else {
    EXPECT_EQ(reason, OSTREL_WIFI_CHECK_SIGNATURE_INVALID);
    EXPECT_EQ(lines, (Lines{error_line("authenticity check: keys directory " +
                                       joined(image.root(), kTrustedKeysDir) +
                                       " cannot be read: Too many levels of symbolic links.")}));
  }
}

// Without trusted keys the integrity check follows a listed file's link,
// but in an image only while it stays in the set's directory.
TEST(RootSetTest, AListedLinkOutOfTheSetIsNotFollowedInAnImage) {
  const TempDir outside;
  write_file(outside / "board.bin", "board");
  const struct {
    const char* state;
    std::string target;
    bool opens;  // through openat2
  } cases[] = {
      {"a link out of the image", outside / "board.bin", false},
      {"an absolute link into the set", std::string(kOtaFirmwareDir) + "real.bin", false},
      {"a relative link out of the set", "../real.bin", false},
      {"a relative link inside the set", "real.bin", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    SignedDevice image;
    fs::remove_all(image.keys());
    image.pack_ota(7, {{"board.bin", "board"}});
    const std::string ota = image.ota();
    fs::copy_file(ota + "board.bin", ota + "real.bin");
    fs::copy_file(ota + "board.bin", ota + "../real.bin");
    fs::remove(ota + "board.bin");
    fs::create_symlink(c.target, ota + "board.bin");

    uint32_t version;
    Lines lines;
    const int reason = open_both(image.root(), &version, &lines);
    if (c.opens && has_openat2()) {
      EXPECT_EQ(reason, OSTREL_WIFI_CHECK_OK);
      continue;
    }
    const std::string path = joined(image.root(), kOtaFirmwareDir) + "board.bin";
    EXPECT_EQ(reason, OSTREL_WIFI_CHECK_FILE_UNREADABLE);
    const std::string sha1 = sha1sum_of(ota + "real.bin");
    EXPECT_EQ(lines, (Lines{error_line("read error for file: " + path),
                            error_line("failed to get sha1checksum for " + path),
                            error_line("integrity check failure for file: " + path +
                                       ", expected checksum is: " + sha1)}));
  }
}

TEST(RootSetTest, ANullRootIsRefusedWithALine) {
  LogCapture log;
  ostrel_wifi_check_failure failure = {-1, 0};
  EXPECT_EQ(open_ostrel_ota_updated_wifi_config_set_in_root(nullptr, &failure), nullptr);
  EXPECT_EQ(failure.reason, OSTREL_WIFI_CHECK_BAD_ARGUMENT);
  EXPECT_EQ(failure.file_index, SIZE_MAX);
  EXPECT_EQ(log.lines(),
            (Lines{error_line("open_ostrel_ota_updated_wifi_config_set_in_root: no root given.")}));
  EXPECT_EQ(open_ostrel_ota_updated_wifi_config_set_in_root(nullptr, nullptr), nullptr);
}

}  // namespace
