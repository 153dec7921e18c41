// The OTA authenticity check at its built-in locations: the OTA directory,
// the vendor keys directory, and the default copy's version as the floor.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "device_root.h"
#include "fixtures.h"
#include "ostrel_wifi_firmware_config.h"
#include "signed_set.h"

namespace {

using test_support::encode_signed_config_info;
using test_support::error_line;
using test_support::LogCapture;
using test_support::read_error_line;
using test_support::signature_by;
using test_support::trusted_key;
using test_support::write_file;
using Lines = std::vector<std::string>;

// Checks and opens OTA config sets at the fixed device paths, which the base fixture supplies
// through ota() and vendor(). A test first lays down the default copy, the signed set and the key,
// then starts a LogCapture, makes the call and compares the exact log lines, so the arranging has
// to come before the capture. The derived fixture adds the opening call and ways to take the keys
// directory away. The two files share the state on disk: the default copy gives the floor, the OTA
// directory the set, and the vendor keys directory decides between the signature and the integrity
// check.
class OtaAuthenticityTest : public test_support::DeviceRootTest {
 protected:
  // A signed OTA set of one file at version, the key trusted in the vendor
  // keys directory.
  void write_ota_set(uint32_t version) {
    write_file(ota("regdb.bin"), "regdb");
    // regdb.bin has to be on disk already, since both digests are taken from the file; 5 is the
    // length of "regdb", the size the check compares.
    const std::string bytes = encode_signed_config_info(
        version, {{"regdb.bin", test_support::sha1sum_of(ota("regdb.bin")),
                   test_support::sha256sum_of(ota("regdb.bin")), 5}});
    write_file(ota(kConfigInfoFileName), bytes);
    // The signature is made over the same string that was written as the config info, so any
    // change to one needs the other made again.
    write_file(ota(std::string(kConfigInfoFileName) + ".sig"),
               test_support::encode_signatures({signature_by(trusted_key(), bytes)}));
    // The file name is appended directly because kTrustedKeysDir already ends in "/".
    write_file(std::string(kTrustedKeysDir) + "vendor.pem", trusted_key().public_pem());
  }
  // Takes the digests from the file as it is now, so it must be called after write_ota_set().
  std::string regdb_checked() { return test_support::digests_line(ota("regdb.bin")); }
  void write_default_copy(uint32_t version) {
    // Gives only a version and writes no signature beside it: the default copy serves here as the
    // source of the floor.
    write_file(vendor(kConfigInfoFileName), test_support::encode_config_info(version));
  }
};

TEST_F(OtaAuthenticityTest, SignedOtaSetAtLeastTheDefaultVersionIsAuthentic) {
  // 7 equals the floor and 8 is above it, so the comparison has to accept equality. The second
  // round overwrites the files of the first.
  for (uint32_t ota_version : {7u, 8u}) {
    SCOPED_TRACE(ota_version);
    write_default_copy(7);
    write_ota_set(ota_version);
    LogCapture log;

    EXPECT_TRUE(verify_ostrel_ota_updated_wifi_config_authenticity());
    EXPECT_EQ(log.lines(), Lines{regdb_checked()});
  }
}

TEST_F(OtaAuthenticityTest, OtaSetOlderThanTheDefaultCopyIsARollback) {
  write_default_copy(7);
  write_ota_set(6);
  LogCapture log;

  EXPECT_FALSE(verify_ostrel_ota_updated_wifi_config_authenticity());
  // The single line also shows the order: regdb.bin's digests are not logged, because the version
  // is refused before the listed file is hashed.
  EXPECT_EQ(log.lines(),
            Lines{error_line("authenticity check: config version 6 in "
                             "/data/vendor/firmware/wifi/ostrel_wifi_firmware_config_info.pb is "
                             "below 7: refused as a rollback.")});
}

TEST_F(OtaAuthenticityTest, WithoutADefaultCopyTheFloorIsZero) {
  write_ota_set(0);
  LogCapture log;

  EXPECT_TRUE(verify_ostrel_ota_updated_wifi_config_authenticity());
  // A missing default copy is logged as a read error but does not fail the check. Version 0 passes
  // only because the floor is then 0.
  EXPECT_EQ(log.lines(),
            (Lines{read_error_line(vendor(kConfigInfoFileName), ENOENT), regdb_checked()}));
}

TEST_F(OtaAuthenticityTest, KeysAreTakenFromTheVendorKeysDirectoryOnly) {
  write_default_copy(1);
  write_ota_set(2);
  // The key beside the set in the writable OTA directory counts for nothing.
  rename((std::string(kTrustedKeysDir) + "vendor.pem").c_str(), ota("vendor.pem").c_str());
  LogCapture log;

  EXPECT_FALSE(verify_ostrel_ota_updated_wifi_config_authenticity());
  // The keys directory still exists here but is empty, which is refused; it does not lead to the
  // integrity check as an absent directory does.
  EXPECT_EQ(log.lines(), Lines{error_line("authenticity check: no trusted key in "
                                          "/vendor/firmware/ostrel_wifi_firmware_config_keys/.")});
}

}  // namespace

// ---- The device's opened OTA set ------------------------------------------

class OtaOpenedSetTest : public OtaAuthenticityTest {
 protected:
  // Members are initialised in the order they are declared, so keys_ must stay above keys_path_,
  // which is cut from it.
  const std::string keys_ = std::string(kTrustedKeysDir);
  const std::string keys_path_ = keys_.substr(0, keys_.size() - 1);  // without its "/"
  const std::string default_ = vendor(kConfigInfoFileName);

  // The whole keys directory away: the device has no trusted keys.
  void remove_keys() {
    // rmdir() removes only an empty directory, so the key file goes first.
    unlink((keys_ + "vendor.pem").c_str());
    ASSERT_EQ(rmdir(keys_path_.c_str()), 0);
  }
};

TEST_F(OtaOpenedSetTest, WithTrustedKeysTheSignedSetOpensAtOrAboveTheDefaultVersion) {
  write_default_copy(7);
  write_ota_set(8);
  LogCapture log;
  ostrel_wifi_check_failure failure;
  const ostrel_wifi::ConfigSet set(open_ostrel_ota_updated_wifi_config_set(&failure));
  ASSERT_TRUE(set);
  EXPECT_EQ(failure.reason, OSTREL_WIFI_CHECK_OK);
  EXPECT_EQ(set.version(), 8u);
  // A set opened through its signature carries the signature file's descriptor; one opened by the
  // integrity check alone gives -1.
  EXPECT_NE(set.signature_fd(), -1);
  EXPECT_EQ(log.lines(), Lines{regdb_checked()});
}

// Without keys the device's floor holds too: the default copy's version.
TEST_F(OtaOpenedSetTest, OnlyAKeysDirectoryThatDoesNotExistMeansTheIntegrityCheck) {
  write_default_copy(7);
  write_ota_set(7);
  remove_keys();
  {
    // The inner scope ends this capture before the second half starts its own, so each sees only
    // its own lines.
    LogCapture log;
    ostrel_wifi_check_failure failure;
    const ostrel_wifi::ConfigSet set(open_ostrel_ota_updated_wifi_config_set(&failure));
    ASSERT_TRUE(set);
    EXPECT_EQ(set.version(), 7u);
    EXPECT_EQ(set.signature_fd(), -1);
    // The integrity check logs one checksum, SHA-1, instead of the digests line of the
    // authenticity check.
    EXPECT_EQ(log.lines(),
              Lines{test_support::debug_line("The checksum of file: " + ota("regdb.bin") + " is " +
                                             test_support::sha1sum_of(ota("regdb.bin")))});
  }
  write_ota_set(6);  // older than the default copy
  // write_ota_set() has just put the key back, so the directory must be removed again to stay on
  // the integrity path.
  remove_keys();
  LogCapture log;
  ostrel_wifi_check_failure failure;
  EXPECT_FALSE(ostrel_wifi::ConfigSet(open_ostrel_ota_updated_wifi_config_set(&failure)));
  EXPECT_EQ(failure.reason, OSTREL_WIFI_CHECK_ROLLBACK);
  EXPECT_EQ(log.lines(), Lines{test_support::error_line("integrity check: config version 6 in " +
                                                        ota(kConfigInfoFileName) +
                                                        " is below 7: refused as a rollback.")});
}

TEST_F(OtaOpenedSetTest, AKeysDirectoryThatCannotBeSearchedFailsClosed) {
  const struct {
    const char* what;
    std::function<void(const std::string&)> arrange;
    const char* error;
  } cases[] = {
      {"a file in its place", [](const std::string& path) { write_file(path, "not a directory"); },
       "Not a directory"},
      {"a symbolic link to itself",
       [](const std::string& path) { ASSERT_EQ(symlink(path.c_str(), path.c_str()), 0); },
       "Too many levels of symbolic links"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write_default_copy(7);
    write_ota_set(8);
    remove_keys();
    // The path is free only after remove_keys(), so the obstacle is placed last.
    c.arrange(keys_path_);
    LogCapture log;
    ostrel_wifi_check_failure failure;
    EXPECT_EQ(open_ostrel_ota_updated_wifi_config_set(&failure), nullptr);
    EXPECT_EQ(failure.reason, OSTREL_WIFI_CHECK_SIGNATURE_INVALID);
    EXPECT_EQ(log.lines(), Lines{error_line("authenticity check: keys directory " + keys_ +
                                            " cannot be read: " + c.error + ".")});
    // unlink() removes the file as well as the link, without following it; the directory is then
    // restored for the next case.
    unlink(keys_path_.c_str());
    ASSERT_EQ(mkdir(keys_path_.c_str(), 0755), 0);
  }
}

TEST_F(OtaOpenedSetTest, ADefaultCopyThatExistsButCannotBeReadFailsTheFloor) {
  const struct {
    const char* what;
    std::function<void()> arrange;
    int error;
  } cases[] = {
      {"does not parse", [&] { write_file(default_, "\xff\xff\xff"); }, EBADMSG},
      {"a symbolic link",
       [&] {
         // The link's target is a valid copy of version 1, below the set's 5. Following the link
         // would let the set pass, so ELOOP shows that it is not followed.
         write_file(vendor("elsewhere.pb"), test_support::encode_config_info(1));
         ASSERT_EQ(symlink("elsewhere.pb", default_.c_str()), 0);
       },
       ELOOP},
      {"a directory", [&] { ASSERT_EQ(mkdir(default_.c_str(), 0755), 0); }, EISDIR},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write_ota_set(5);  // signed, and older than the default copy would be
    c.arrange();
    // Two lines are expected: the failed read itself, then the refusal that names the floor. Only
    // ENOENT gives a floor of 0.
    const Lines expected = {read_error_line(default_, c.error),
                            error_line("authenticity check: the floor cannot be read from " +
                                       default_ + ": " + strerror(c.error) + ".")};
    {
      LogCapture log;
      EXPECT_FALSE(verify_ostrel_ota_updated_wifi_config_authenticity());
      EXPECT_EQ(log.lines(), expected);
    }
    LogCapture log;
    ostrel_wifi_check_failure failure;
    EXPECT_EQ(open_ostrel_ota_updated_wifi_config_set(&failure), nullptr);
    EXPECT_EQ(failure.reason, OSTREL_WIFI_CHECK_FLOOR_UNREADABLE);
    EXPECT_EQ(log.lines(), expected);
    // One of the two calls removes what the case left: unlink() a file or link, rmdir() a
    // directory.
    unlink(default_.c_str());
    rmdir(default_.c_str());
  }
}
