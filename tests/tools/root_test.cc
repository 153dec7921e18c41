// The tool's --root on an image whose links point out of it, to a device
// that holds a valid set: no command finds that set or changes anything,
// with openat2 and on a kernel without it (the tool run by
// without_openat2).

#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "install_support.h"
#include "ostrel_wifi_firmware_config.h"

namespace {

namespace fs = std::filesystem;
using install_test::Outcome;
using install_test::Tree;
using install_test::tree_of;
using json = nlohmann::json;

class ToolRootTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    // A device with trusted keys, its default copy at 6 and a valid OTA
    // set at 7.
    install_test::trust(device_ / "vendor/firmware/ostrel_wifi_firmware_config_keys/");
    install_test::write_set(device_ / "vendor/firmware/", 6, {{"factory.bin", "factory"}},
                            /*signed_set=*/false);
    install_test::write_set(device_ / "data/vendor/firmware/wifi/", 7,
                            {{"board.bin", "outside board"}});
    // The image: its vendor partition an absolute link to the device's,
    // its data partition a relative one.
    fs::create_symlink(device_ / "vendor", image_ / "vendor");
    fs::create_symlink("../" + fs::path(device_.path()).parent_path().filename().string() + "/data",
                       image_ / "data");
  }

  Outcome tool(std::vector<std::string> args) {
    if (!GetParam()) return install_test::tool(args);
    args.insert(args.begin(), {WITHOUT_OPENAT2, WIFI_FW_CONFIG});
    return install_test::run(args);
  }

  std::string keys() const { return device_ / "vendor/firmware/ostrel_wifi_firmware_config_keys"; }

  test_support::TempDir device_, image_;
};

TEST_P(ToolRootTest, TheDeviceItselfAnswers) {
  for (const auto& args :
       std::vector<std::vector<std::string>>{{"status", "--root", device_.path()},
                                             {"verify", "--root", device_.path()},
                                             {"verify", "--keys", keys(), "--root", device_.path()},
                                             {"version", "--root", device_.path(), "--ota"}}) {
    SCOPED_TRACE(args[0]);
    EXPECT_EQ(tool(args).status, 0);
  }
  const Outcome cat = tool({"cat", "--root", device_.path(), "board.bin"});
  EXPECT_EQ(cat.status, 0);
  EXPECT_EQ(cat.out, "outside board");
}

TEST_P(ToolRootTest, NoCommandFindsTheSetThatTheImagesLinksPointTo) {
  const Tree device_before = tree_of(device_.path()), image_before = tree_of(image_.path());
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"status", "--json", "--root", image_.path()},
           {"verify", "--json", "--root", image_.path()},
           {"verify", "--json", "--keys", keys(), "--root", image_.path()}}) {
    SCOPED_TRACE(args[0] + " " + args[2]);
    const Outcome outcome = tool(args);
    EXPECT_EQ(outcome.status, 1) << outcome.err;
    const json document = json::parse(outcome.out);
    const json& set = args[0] == "status" ? document["ota"] : document;
    EXPECT_EQ(set["config_version"], nullptr);
    EXPECT_EQ(set["files"], json::array());
    EXPECT_EQ(outcome.err.find(device_.path()), std::string::npos) << outcome.err;
    if (args[0] == "status") {
      // Nor the default copy, with or without the keys.
      EXPECT_EQ(document["default"]["config_version"], nullptr);
    }
  }
  for (const char* copy : {"--default", "--ota"}) {
    SCOPED_TRACE(copy);
    const Outcome version = tool({"version", "--root", image_.path(), copy});
    EXPECT_EQ(version.status, 1);
    EXPECT_EQ(version.out, "none\n");
  }
  const Outcome cat = tool({"cat", "--root", image_.path(), "board.bin"});
  EXPECT_EQ(cat.status, 1);
  EXPECT_EQ(cat.out, "");
  EXPECT_EQ(tree_of(device_.path()), device_before);
  EXPECT_EQ(tree_of(image_.path()), image_before);
}

TEST_P(ToolRootTest, InstallWritesNothingOutsideTheImage) {
  const test_support::TempDir work;
  install_test::write_set(work / "src/", 8, {{"board.bin", "new board"}});
  const Tree device_before = tree_of(device_.path()), image_before = tree_of(image_.path());
  for (const char* mode : {"--dry-run", "--json"}) {
    SCOPED_TRACE(mode);
    const Outcome outcome = tool({"install", mode, "--root", image_.path(), work / "src/"});
    // In the image neither link leads anywhere: without keys the set
    // checks, but the OTA copy's parent is not there (openat2); or the
    // links are refused, the keys' first, which fails the check.
    EXPECT_EQ(outcome.status, GetParam() ? 1 : 2) << outcome.err;
    EXPECT_EQ(outcome.err.find(device_.path()), std::string::npos) << outcome.err;
    EXPECT_EQ(tree_of(device_.path()), device_before);
    EXPECT_EQ(tree_of(image_.path()), image_before);
  }
}

TEST_P(ToolRootTest, InstallFollowsTheImagesLinksInsideIt) {
  // The image's partitions where its own links say, one absolute, one
  // relative.
  fs::remove(image_ / "vendor");
  fs::remove(image_ / "data");
  install_test::trust(image_ / "real-vendor/firmware/ostrel_wifi_firmware_config_keys/");
  install_test::write_set(image_ / "real-vendor/firmware/", 6, {{"factory.bin", "factory"}},
                          /*signed_set=*/false);
  fs::create_directories(image_ / "real/data/vendor/firmware");
  fs::create_symlink("/real-vendor", image_ / "vendor");
  fs::create_symlink("real/data", image_ / "data");
  const test_support::TempDir work;
  install_test::write_set(work / "src/", 8, {{"board.bin", "new board"}});
  const Tree device_before = tree_of(device_.path()), image_before = tree_of(image_.path());

  const Outcome outcome = tool({"install", "--root", image_.path(), work / "src/"});
  EXPECT_EQ(tree_of(device_.path()), device_before);
  if (GetParam()) {
    EXPECT_EQ(outcome.status, 1) << outcome.err;  // the keys' link is refused
    EXPECT_EQ(tree_of(image_.path()), image_before);
    return;
  }
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(test_support::read_file(image_ / "real/data/vendor/firmware/wifi/board.bin"),
            "new board");
  EXPECT_EQ(tool({"verify", "--root", image_.path()}).status, 0);
}

INSTANTIATE_TEST_SUITE_P(Kernels, ToolRootTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& kernel) {
                           return kernel.param ? "WithoutOpenat2" : "Openat2";
                         });

// An image whose OTA directory's parent, where the floor record lies, is a
// link out of it (absolute or relative with ".."), to an outside device
// that committed a set higher than the image's: the record is read and
// written where the link leads inside the image, never outside it.
// Params: without openat2, and whether the link is absolute.
class ToolRootFloorTest : public ::testing::TestWithParam<std::tuple<bool, bool>> {
 protected:
  void SetUp() override {
    for (const std::string& root : {outside_.path(), image_.path()}) {
      install_test::trust(root + "vendor/firmware/ostrel_wifi_firmware_config_keys/");
      install_test::write_set(root + "vendor/firmware/", 6, {{"factory.bin", "factory"}},
                              /*signed_set=*/false);
    }
    install_test::write_set(outside_ / "data/vendor/firmware/wifi/", 9,
                            {{"board.bin", "outside board"}});
    ASSERT_EQ(install_test::tool({"commit", "--root", outside_.path()}).status, 0);
    ASSERT_TRUE(fs::is_regular_file(outside_ / "data/vendor/firmware/.wifi.floor"));
    // The link, and the directory that it names inside the image, which
    // holds the image's own set below the outside record's version.
    const std::string outside_name = fs::path(outside_.path()).parent_path().filename();
    const std::string link = absolute() ? outside_ / "data/vendor/firmware"
                                        : "../../../" + outside_name + "/data/vendor/firmware";
    inside_ = image_ / (absolute() ? outside_.path().substr(1) : outside_name + "/") +
              "data/vendor/firmware/";
    install_test::write_set(inside_ + "wifi/", 7, {{"board.bin", "image board"}});
    fs::create_directories(image_ / "data/vendor");
    fs::create_symlink(link, image_ / "data/vendor/firmware");
  }

  bool without_openat2() const { return std::get<0>(GetParam()); }
  bool absolute() const { return std::get<1>(GetParam()); }

  Outcome tool(std::vector<std::string> args) {
    if (!without_openat2()) return install_test::tool(args);
    args.insert(args.begin(), {WITHOUT_OPENAT2, WIFI_FW_CONFIG});
    return install_test::run(args);
  }

  test_support::TempDir outside_, image_, work_;
  std::string inside_;
};

TEST_P(ToolRootFloorTest, TheRecordIsReadAndWrittenInsideTheImage) {
  const std::string outside_before = install_test::tree_digest(outside_.path());
  install_test::write_set(work_ / "src/", 8, {{"board.bin", "new board"}});
  const Outcome status = tool({"status", "--json", "--root", image_.path()});
  const Outcome commit = tool({"commit", "--root", image_.path()});
  const Outcome install = tool({"install", "--root", image_.path(), work_ / "src/"});
  const Outcome recommit = tool({"commit", "--root", image_.path()});
  EXPECT_EQ(install_test::tree_digest(outside_.path()), outside_before);
  for (const Outcome* outcome : {&status, &commit, &install, &recommit}) {
    EXPECT_EQ(outcome->err.find(outside_.path()), std::string::npos) << outcome->err;
  }
  if (without_openat2()) {
    // The link on the way is refused: nothing checks, nothing is written.
    EXPECT_EQ(status.status, 1) << status.err;
    EXPECT_EQ(commit.status, 2) << commit.err;
    EXPECT_NE(commit.err.find("Too many levels of symbolic links"), std::string::npos)
        << commit.err;
    EXPECT_NE(install.status, 0) << install.err;
    EXPECT_FALSE(fs::exists(inside_ + ".wifi.floor"));
    EXPECT_EQ(test_support::read_file(inside_ + "wifi/board.bin"), "image board");
    return;
  }
  // The image's own record, absent at first, then its own commits'.
  EXPECT_EQ(status.status, 0) << status.err;
  const json document = json::parse(status.out);
  EXPECT_EQ(document["floor_record"]["state"], "absent");
  EXPECT_EQ(document["ota"]["config_version"], 7);
  EXPECT_EQ(commit.status, 0) << commit.err;
  EXPECT_EQ(install.status, 0) << install.err;
  EXPECT_EQ(test_support::read_file(inside_ + "wifi/board.bin"), "new board");
  EXPECT_EQ(recommit.status, 0) << recommit.err;
  const json after = json::parse(tool({"status", "--json", "--root", image_.path()}).out);
  EXPECT_EQ(after["floor_record"]["state"], "found");
  EXPECT_EQ(after["floor_record"]["config_version"], 8);
  EXPECT_TRUE(fs::is_regular_file(inside_ + ".wifi.floor"));
}

INSTANTIATE_TEST_SUITE_P(KernelsAndLinks, ToolRootFloorTest,
                         ::testing::Combine(::testing::Bool(), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<bool, bool>>& param) {
                           return std::string(std::get<0>(param.param) ? "WithoutOpenat2"
                                                                       : "Openat2") +
                                  (std::get<1>(param.param) ? "AbsoluteLink" : "RelativeLink");
                         });

}  // namespace
