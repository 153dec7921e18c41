// The floor record at the device's own paths, against every device path of
// the library: the C opener, the OTA authenticity check and the C++ opener.
// A writer of the OTA directory puts back an older signed set; the keys are
// replaced; the record is made into what cannot be read; the store fails.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "device_root.h"
#include "fixtures.h"
#include "handed_over.h"
#include "ostrel_wifi_firmware_config.h"
#include "signed_set.h"

namespace {

namespace fs = std::filesystem;
using test_support::error_line;
using test_support::LogCapture;
using test_support::TestKey;
using test_support::write_file;
using Lines = std::vector<std::string>;
using ConfigFloor = com::ostrel::wireless::corvane::quend::wifi::ConfigFloor;

// The record lies beside the OTA directory, not in it. write_ota_set removes that directory whole,
// so a test can swap one set for another while the record stays. The name follows the rule
// ACommitOfAnotherTargetKeepsItsRecordBesideIt checks for other/, whose record is .other.floor in
// the parent.
constexpr char kRecord[] = "/data/vendor/firmware/.wifi.floor";

// What one device path answered: whether the set checked and, where the
// path says, its reason; and the lines it wrote.
struct Answer {
  bool ok;
  int reason;  // -1 where the path gives none
  Lines lines;
};

// What a device path answered: yes or no, its reason (-1 where it gives
// none) and, for the C++ face, the failure's line handed over in its
// report.
struct PathResult {
  bool ok;
  int reason;
  std::string message;
};

// One row of the table that expect_every_path walks. run takes no argument: its answer depends on
// what lies at the built-in paths and on the floor store in force, so a test has to set up both
// before it calls expect_every_path.
struct DevicePath {
  const char* name;
  std::function<PathResult()> run;
  bool needs_keys;  // the OTA authenticity check refuses a device without keys
  bool hands_over;  // the failure's line is in the report, not the log
};

// Built once, on the first call, and shared by the tests. The lambdas capture nothing, so no state
// passes from one test to the next through the table. A row added here also changes the number of
// reads that TheFloorStoreInForceIsRead counts.
const std::vector<DevicePath>& device_paths() {
  static const std::vector<DevicePath> paths = {
      {"open_ostrel_ota_updated_wifi_config_set",
       [] {
         // Left uninitialized although its reason is read after a success too, where it is
         // compared with OSTREL_WIFI_CHECK_OK: the opener has to fill it in whichever way the
         // check ends.
         ostrel_wifi_check_failure failure;
         const ostrel_wifi::ConfigSet set(open_ostrel_ota_updated_wifi_config_set(&failure));
         return PathResult{static_cast<bool>(set), failure.reason, ""};
       },
       false, false},
      {"verify_ostrel_ota_updated_wifi_config_authenticity",
       [] {
         // This function answers with a bool alone; -1 tells expect_every_path to compare no
         // reason.
         return PathResult{verify_ostrel_ota_updated_wifi_config_authenticity(), -1, ""};
       },
       true, false},
      {"ostrel_wifi::open_ota_config_set",
       [] {
         ostrel_wifi::CheckReport report;
         const ostrel_wifi::ConfigSet set = ostrel_wifi::open_ota_config_set("", nullptr, &report);
         return PathResult{static_cast<bool>(set), report.reason, report.message};
       },
       false, true},
  };
  return paths;
}

// The keys digest as the record holds it, computed by sha256sum.
std::string digest_of(const TestKey& key) {
  // The digest is taken over the key's id in hex with its newline. Without that newline the digest
  // would differ, and a record written with it would count as made under other keys.
  test_support::TempDir dir;
  write_file(dir / "ids", key.id_hex() + "\n");
  return test_support::sha256sum_of(dir / "ids");
}

// Each test starts with no record, a default copy at version 100 and trusted_key as the one
// trusted key. The floor is therefore 100 until a record that binds raises it, which is why the
// tests use 101 for a set that the default copy lets pass and a record at 105 refuses.
class DeviceFloorTest : public test_support::DeviceRootTest {
 protected:
  void SetUp() override {
    DeviceRootTest::SetUp();
    // A skip in the base SetUp returns from that function alone. Without this check the lines
    // below would still run and remove and write files at the built-in paths outside a device
    // root.
    if (IsSkipped()) return;
    fs::remove_all(kRecord);
    write_file(vendor(kConfigInfoFileName), test_support::encode_config_info(100));
    trust(test_support::trusted_key());
  }
  void TearDown() override {
    // Puts the file store back. A test may have set a store whose context points at a FakeStore on
    // its own stack, which is gone by now; a later read through it would use a dead object.
    // googletest runs TearDown after a failed ASSERT too, so this belongs here and not at the end
    // of a test.
    set_ostrel_wifi_floor_store(nullptr);
    // TearDown runs after a skipped SetUp as well. Where the variable is not set, the path is not
    // inside a device root, so nothing may be removed there.
    if (getenv("OSTREL_WIFI_DEVICE_ROOT") != nullptr) fs::remove_all(kRecord);
    DeviceRootTest::TearDown();
  }

  // Removes the whole directory first, so that key becomes the one trusted key and does not join
  // those already there. Tests call it again in mid-test to replace the vendor's keys.
  static void trust(const TestKey& key) {
    fs::remove_all(kTrustedKeysDir);
    write_file(std::string(kTrustedKeysDir) + "vendor.pem", key.public_pem());
  }
  // Takes away the directory itself, not just the files in it. The library then checks a set by
  // its integrity alone, and its lines say "integrity check" in place of "authenticity check".
  static void remove_keys() { fs::remove_all(kTrustedKeysDir); }

  // The set of one file at version in dir (the OTA copy's by default),
  // signed by key (unsigned for null).
  static void write_ota_set(uint32_t version, const TestKey* key,
                            const std::string& dir = kOtaFirmwareDir) {
    // Starting from an empty directory matters for a null key: a .sig left by an earlier signed
    // set would otherwise lie beside the new, unsigned one.
    fs::remove_all(dir);
    fs::create_directories(dir);
    // The file has to be written before the config info is encoded, since its digests and its size
    // are taken from the disk. Its text holds the version, "regdb 101" for 101, so sets of
    // different versions differ in content too.
    write_file(dir + "regdb.bin", "regdb " + std::to_string(version));
    const std::string bytes = test_support::encode_signed_config_info(
        version,
        {{"regdb.bin", test_support::sha1sum_of(dir + "regdb.bin"),
          test_support::sha256sum_of(dir + "regdb.bin"), fs::file_size(dir + "regdb.bin")}});
    write_file(dir + kConfigInfoFileName, bytes);
    if (key != nullptr) {
      // The signature covers exactly the bytes written above as the config info; a second encoding
      // is not made, so the two cannot differ.
      write_file(dir + kConfigInfoFileName + ".sig",
                 test_support::encode_signatures({test_support::signature_by(*key, bytes)}));
    }
  }

  // Writes the file directly, without a commit. The 64 letters c have the form of a SHA-256 in hex
  // but are not taken from a set: a set at the record's own version is still accepted, so a check
  // compares versions and not this digest. An empty keys_digest makes a record bound to no keys.
  static void write_record(uint32_t version, const std::string& keys_digest) {
    ConfigFloor record;
    record.set_config_version(version);
    record.set_config_info_sha256(std::string(64, 'c'));
    record.set_keys_digest(keys_digest);
    write_file(kRecord, record.SerializeAsString());
  }

  // The lines of a set that checked.
  static Lines checked_lines(bool keys) {
    // An authenticity check logs one line with the file's digests; an integrity check logs its
    // SHA-1 alone. The integrity entry point gives the second form even on a device that has keys,
    // so keys here means the kind of check, not what the device holds.
    if (keys) return {test_support::digests_line(ota("regdb.bin"))};
    return {test_support::debug_line("The checksum of file: " + ota("regdb.bin") + " is " +
                                     test_support::sha1sum_of(ota("regdb.bin")))};
  }

  // Every device path gives expected (its reason where it gives one).
  static void expect_every_path(bool keys, bool ok, int reason, const Lines& lines) {
    // The log is captured anew for each path, so the lines of one path cannot hide a line missing
    // from the next. A path that needs keys is left out when keys is false, as it would refuse for
    // the lack of keys whatever the floor says.
    for (const DevicePath& path : device_paths()) {
      if (path.needs_keys && !keys) continue;
      SCOPED_TRACE(path.name);
      LogCapture log;
      const PathResult answer = path.run();
      EXPECT_EQ(answer.ok, ok);
      if (answer.reason != -1) {
        EXPECT_EQ(answer.reason, reason);
      }
      if (path.hands_over) {
        // The expected lines are the same for each path. Where the failure is handed over, the log
        // and the report's message are compared with them together.
        test_support::expect_handed_over(log.lines(), answer.message, lines);
      } else {
        EXPECT_EQ(log.lines(), lines);
      }
    }
  }
};

// check is "authenticity" on a device with keys and "integrity" on one without. With 101 and 105
// the line says that config version 101 is below 105; floor may come from the record or from the
// default copy, and the text does not tell which.
std::string rollback_line(const char* check, uint32_t version, uint32_t floor) {
  return error_line(std::string(check) + " check: config version " + std::to_string(version) +
                    " in " + kOtaFirmwareDir + kConfigInfoFileName + " is below " +
                    std::to_string(floor) + ": refused as a rollback.");
}

// A warning, not an error: the record is set aside and the check goes on, so this line can stand
// before the lines of a set that passes as well as before a refusal.
std::string other_keys_line(const char* check) {
  return "W WiFiFirmwareConfigLib: " + std::string(check) + " check: the floor record " + kRecord +
         " was committed under other trusted keys: it sets no floor.";
}

// The default copy is at 100, so it would let 101 pass; the refusal can come from the record
// alone. 105 and 106 then show both sides of the limit: a version is refused when below the floor,
// not when equal to it.
TEST_F(DeviceFloorTest, ACommittedVersionIsTheFloorOfEveryDevicePath) {
  const std::string keys = digest_of(test_support::trusted_key());
  write_record(105, keys);
  // The signed 101 put back by the writer of the OTA directory.
  write_ota_set(101, &test_support::trusted_key());
  expect_every_path(true, false, OSTREL_WIFI_CHECK_ROLLBACK,
                    {rollback_line("authenticity", 101, 105)});
  {
    // The integrity entry point keeps its contract: no floor.
    LogCapture log;
    // The set at 101 that the device paths have just refused is still in place, and passes here.
    EXPECT_TRUE(verify_ostrel_ota_updated_wifi_config_integrity());
    EXPECT_EQ(log.lines(), checked_lines(false));
  }

  write_ota_set(105, &test_support::trusted_key());  // equal: accepted
  expect_every_path(true, true, OSTREL_WIFI_CHECK_OK, checked_lines(true));
  write_ota_set(106, &test_support::trusted_key());
  expect_every_path(true, true, OSTREL_WIFI_CHECK_OK, checked_lines(true));
}

// The same limit with the default copy as its source: 100 is not below 100 and passes, 99 is
// refused.
TEST_F(DeviceFloorTest, WithoutARecordTheDefaultCopyAloneSetsTheFloor) {
  write_ota_set(100, &test_support::trusted_key());
  expect_every_path(true, true, OSTREL_WIFI_CHECK_OK, checked_lines(true));
  write_ota_set(99, &test_support::trusted_key());
  expect_every_path(true, false, OSTREL_WIFI_CHECK_ROLLBACK,
                    {rollback_line("authenticity", 99, 100)});
}

// A leaked key fast-forwarded the floor; the vendor replaces the keys: the
// record made under the old ones binds no more.
TEST_F(DeviceFloorTest, ARecordMadeUnderOtherKeysDoesNotBind) {
  // 4294967295 is the highest 32-bit version. If this record still bound, 101 would be refused; it
  // passes because the digest of second_key is not the one recorded, and 101 is above the default
  // copy's 100.
  write_record(4294967295u, digest_of(test_support::trusted_key()));
  trust(test_support::second_key());
  write_ota_set(101, &test_support::second_key());
  expect_every_path(
      true, true, OSTREL_WIFI_CHECK_OK,
      {other_keys_line("authenticity"), test_support::digests_line(ota("regdb.bin"))});
  // The default copy still holds.
  write_ota_set(99, &test_support::second_key());
  // The order of the lines is part of what is checked: first the record is set aside, then 99 is
  // measured against the default copy's 100.
  expect_every_path(true, false, OSTREL_WIFI_CHECK_ROLLBACK,
                    {other_keys_line("authenticity"), rollback_line("authenticity", 99, 100)});
}

// The floor holds without keys too, bound to no keys.
TEST_F(DeviceFloorTest, ADeviceWithoutKeysKeepsItsFloor) {
  // With no keys on the device and an empty digest in the record the two match, so the record
  // binds and 101 is refused below 105.
  remove_keys();
  write_record(105, "");
  write_ota_set(101, nullptr);
  expect_every_path(false, false, OSTREL_WIFI_CHECK_ROLLBACK,
                    {rollback_line("integrity", 101, 105)});
  write_ota_set(105, nullptr);
  expect_every_path(false, true, OSTREL_WIFI_CHECK_OK, checked_lines(false));
  // A record committed under keys does not bind a device without them.
  write_record(105, digest_of(test_support::trusted_key()));
  write_ota_set(101, nullptr);
  // The record still says 105, yet 101 passes, measured against the default copy's 100 alone. The
  // lambda puts the warning before the lines of a plain integrity check.
  expect_every_path(false, true, OSTREL_WIFI_CHECK_OK, [] {
    Lines lines = {other_keys_line("integrity")};
    for (const std::string& line : checked_lines(false)) lines.push_back(line);
    return lines;
  }());
}

// Each case leaves something at the record's path that is no valid record and names the errno
// whose text the line must end with. The set at 101 would pass by the default copy, so each
// refusal shows that an unreadable record is not taken for an absent one.
TEST_F(DeviceFloorTest, ARecordThatCannotBeReadFailsEveryDevicePathClosed) {
  const struct {
    const char* what;
    std::function<void()> make;
    int error;
  } cases[] = {
      {"a symbolic link",
       [] {
         // The link's target exists, so ELOOP means that the link itself is refused, not that it
         // leads nowhere.
         write_file("/data/vendor/firmware/real.floor", "");
         ASSERT_EQ(symlink("real.floor", kRecord), 0);
       },
       ELOOP},
      {"a FIFO", [] { ASSERT_EQ(mkfifo(kRecord, 0644), 0); }, EINVAL},
      {"a directory", [] { fs::create_directory(kRecord); }, EISDIR},
      {"not a record", [] { write_file(kRecord, "\xff\xff"); }, EBADMSG},
      {"a record without its set's digest",
       [] {
         // This parses as a message and holds a version, but no digest of its config info. It must
         // count as damaged and not as a floor of 105.
         ConfigFloor record;
         record.set_config_version(105);
         write_file(kRecord, record.SerializeAsString());
       },
       EBADMSG},
      {"too large", [] { write_file(kRecord, std::string(kMaxFloorRecordFileSize + 1, '\0')); },
       EFBIG},
  };
  for (const bool keys : {true, false}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (keys ? ", with keys" : ", without keys"));
      // The case before may have left a link, a FIFO or a directory here, and symlink and mkfifo
      // fail where a name exists. remove_all does not follow a link, so its target is removed
      // separately.
      fs::remove_all(kRecord);
      fs::remove_all("/data/vendor/firmware/real.floor");
      if (keys) {
        trust(test_support::trusted_key());
      } else {
        remove_keys();
      }
      c.make();
      write_ota_set(101, keys ? &test_support::trusted_key() : nullptr);
      expect_every_path(keys, false, OSTREL_WIFI_CHECK_FLOOR_UNREADABLE,
                        {error_line(std::string(keys ? "authenticity" : "integrity") +
                                    " check: the floor record " + kRecord +
                                    " cannot be read: " + strerror(c.error) + ".")});
    }
  }
}

// A store of the device's own: what it says is the floor, and a read that
// fails fails every device path closed.
struct FakeStore {
  // The fields are the answer the next read gives; a test changes them between calls while the
  // store stays set. The default is an absent record.
  int found = OSTREL_WIFI_FLOOR_ABSENT;
  int error = 0;
  ostrel_wifi_floor_record record = {};
  std::vector<std::string> names;  // as read

  // The record is filled in just for FOUND, and errno is set last, so that the library sees the
  // value the test chose. Each name is noted even when the read then fails.
  static int read(void* context, const char* name, ostrel_wifi_floor_record* record) {
    FakeStore* store = static_cast<FakeStore*>(context);
    store->names.push_back(name);
    if (store->found == OSTREL_WIFI_FLOOR_FOUND) *record = store->record;
    errno = store->error;
    return store->found;
  }
  // Refuses each write and leaves errno alone, so a commit through this store gets a failure
  // without a reason.
  static bool write(void*, const char*, const ostrel_wifi_floor_record*) { return false; }
};

TEST_F(DeviceFloorTest, TheFloorStoreInForceIsRead) {
  FakeStore fake;
  const ostrel_wifi_floor_store store = {FakeStore::read, FakeStore::write, &fake};
  ASSERT_TRUE(set_ostrel_wifi_floor_store(&store));
  // The file says nothing: only the store is read.
  write_record(200, digest_of(test_support::trusted_key()));
  // The record file's 200 would refuse this 101. That it passes shows the file is not read while
  // another store is in force.
  write_ota_set(101, &test_support::trusted_key());
  expect_every_path(true, true, OSTREL_WIFI_CHECK_OK, checked_lines(true));
  // Three equal strings, not a list of two items: one read for each of the three device paths,
  // with the record's full path as the name.
  EXPECT_EQ(fake.names, Lines(3, kRecord));

  fake.found = OSTREL_WIFI_FLOOR_FOUND;
  fake.record.config_version = 105;
  // The record began zeroed, so the byte after these 64 letters is still zero and ends the text.
  std::memset(fake.record.config_info_sha256, 'c', 64);
  std::strcpy(fake.record.keys_digest, digest_of(test_support::trusted_key()).c_str());
  expect_every_path(true, false, OSTREL_WIFI_CHECK_ROLLBACK,
                    {rollback_line("authenticity", 101, 105)});

  // A failure with errno 0 is reported as an input/output error, so the line has a reason in each
  // case. 7 is none of the store's results; it counts as a failed read and keeps the errno that
  // came with it.
  const struct {
    const char* what;
    int found, error;
    const char* reason;
  } failures[] = {
      {"a failed read", OSTREL_WIFI_FLOOR_FAILED, EIO, "Input/output error"},
      {"a failed read without a reason", OSTREL_WIFI_FLOOR_FAILED, 0, "Input/output error"},
      {"an answer that is none", 7, EACCES, "Permission denied"},
  };
  for (const auto& f : failures) {
    SCOPED_TRACE(f.what);
    fake.found = f.found;
    fake.error = f.error;
    expect_every_path(true, false, OSTREL_WIFI_CHECK_FLOOR_UNREADABLE,
                      {error_line(std::string("authenticity check: the floor record ") + kRecord +
                                  " cannot be read: " + f.reason + ".")});
  }
  // A record found whose texts are not a record's.
  fake.found = OSTREL_WIFI_FLOOR_FOUND;
  fake.error = 0;
  // X is no hex digit, so the digest is malformed although the store says FOUND with errno 0. The
  // reason in the line is the text of EBADMSG, the same error a damaged record file gives.
  fake.record.config_info_sha256[3] = 'X';
  expect_every_path(true, false, OSTREL_WIFI_CHECK_FLOOR_UNREADABLE,
                    {error_line(std::string("authenticity check: the floor record ") + kRecord +
                                " cannot be read: Bad message.")});
}

// A refused store must not displace the one in force. The second half shows it: the record file at
// 105 still refuses 101.
TEST_F(DeviceFloorTest, AStoreNeedsBothItsFunctions) {
  for (const ostrel_wifi_floor_store& store :
       {ostrel_wifi_floor_store{FakeStore::read, nullptr, nullptr},
        ostrel_wifi_floor_store{nullptr, FakeStore::write, nullptr}}) {
    LogCapture log;
    EXPECT_FALSE(set_ostrel_wifi_floor_store(&store));
    EXPECT_EQ(log.lines(), Lines{error_line("floor store: a store needs both read and write.")});
  }
  // The file store stays in force.
  write_record(105, digest_of(test_support::trusted_key()));
  write_ota_set(101, &test_support::trusted_key());
  expect_every_path(true, false, OSTREL_WIFI_CHECK_ROLLBACK,
                    {rollback_line("authenticity", 101, 105)});
}

// ---- Commit ------------------------------------------------------------

// The record a commit of the OTA set must write, by sha256sum.
ostrel_wifi_floor_record expected_record(uint32_t version, const std::string& keys_digest) {
  // Hashes the config info as it lies in the OTA directory at the time of the call, so it has to
  // be called before the next write_ota_set. The version is the caller's word and is not read from
  // the file.
  ostrel_wifi_floor_record record = {};
  record.config_version = version;
  std::strcpy(
      record.config_info_sha256,
      test_support::sha256sum_of(std::string(kOtaFirmwareDir) + kConfigInfoFileName).c_str());
  std::strcpy(record.keys_digest, keys_digest.c_str());
  return record;
}

void expect_record(const ostrel_wifi_floor_record& actual,
                   const ostrel_wifi_floor_record& expected) {
  EXPECT_EQ(actual.config_version, expected.config_version);
  EXPECT_STREQ(actual.config_info_sha256, expected.config_info_sha256);
  EXPECT_STREQ(actual.keys_digest, expected.keys_digest);
}

// The record file as a commit wrote it.
ostrel_wifi_floor_record record_on_disk() {
  // The record starts zeroed, so copying at most 64 characters leaves each text ended. EXPECT is
  // used because googletest's ASSERT macros cannot stand in a function that returns a value.
  ConfigFloor message;
  EXPECT_TRUE(message.ParseFromString(test_support::read_file(kRecord)));
  ostrel_wifi_floor_record record = {};
  record.config_version = message.config_version();
  std::strncpy(record.config_info_sha256, message.config_info_sha256().c_str(), 64);
  std::strncpy(record.keys_digest, message.keys_digest().c_str(), 64);
  return record;
}

std::string commit_line(const std::string& why) {
  return error_line("commit of " + std::string(kOtaFirmwareDir) + ": " + why + ".");
}

TEST_F(DeviceFloorTest, ACommitRaisesTheFloorOfEveryDevicePath) {
  const std::string keys = digest_of(test_support::trusted_key());
  write_ota_set(105, &test_support::trusted_key());
  {
    LogCapture log;
    ostrel_wifi_floor_record committed;
    // The first argument is nullptr here and an empty string in the later commits; the record must
    // bind the device's trusted keys either way. The record handed back and the one on disk are
    // compared with the same expectation.
    EXPECT_EQ(ostrel_wifi_commit_config_set(nullptr, kOtaFirmwareDir, &committed),
              OSTREL_WIFI_INSTALL_OK);
    EXPECT_EQ(log.lines(), checked_lines(true));
    expect_record(committed, expected_record(105, keys));
    expect_record(record_on_disk(), expected_record(105, keys));
  }
  // The signed 101 put back: refused by every path, and by a commit, which
  // leaves the record as it was.
  const std::string before = test_support::read_file(kRecord);
  write_ota_set(101, &test_support::trusted_key());
  expect_every_path(true, false, OSTREL_WIFI_CHECK_ROLLBACK,
                    {rollback_line("authenticity", 101, 105)});
  {
    LogCapture log;
    EXPECT_EQ(ostrel_wifi_commit_config_set("", kOtaFirmwareDir, nullptr),
              OSTREL_WIFI_INSTALL_ROLLBACK);
    // The check's own line comes first and names the versions; the commit's line follows and says
    // what became of the commit.
    EXPECT_EQ(log.lines(),
              (Lines{rollback_line("authenticity", 101, 105),
                     commit_line("the set installed in " + std::string(kOtaFirmwareDir) +
                                 " is below the floor")}));
    EXPECT_EQ(test_support::read_file(kRecord), before);
  }
  // The floor's own version: accepted, and committed again (unchanged).
  write_ota_set(105, &test_support::trusted_key());
  expect_every_path(true, true, OSTREL_WIFI_CHECK_OK, checked_lines(true));
  ostrel_wifi::InstallReport report;
  ostrel_wifi_floor_record committed;
  EXPECT_EQ(ostrel_wifi::commit_config_set("", kOtaFirmwareDir, &committed, &report),
            OSTREL_WIFI_INSTALL_OK);
  EXPECT_EQ(report.reason, OSTREL_WIFI_INSTALL_OK);
  expect_record(record_on_disk(), expected_record(105, keys));
}

// The vendor's recovery from a fast-forward: new keys, a set signed by
// them accepted below the old record, and its commit binds the new keys.
TEST_F(DeviceFloorTest, AfterTheKeysAreReplacedACommitWritesANewRecord) {
  // Commits a version one below the 32-bit maximum under the old keys. After the keys change, the
  // commit of 101 replaces that record, so a commit may lower the recorded version when the old
  // record was made under other keys.
  write_ota_set(4294967294u, &test_support::trusted_key());
  ASSERT_EQ(ostrel_wifi_commit_config_set(nullptr, kOtaFirmwareDir, nullptr),
            OSTREL_WIFI_INSTALL_OK);
  trust(test_support::second_key());
  write_ota_set(101, &test_support::second_key());
  expect_every_path(
      true, true, OSTREL_WIFI_CHECK_OK,
      {other_keys_line("authenticity"), test_support::digests_line(ota("regdb.bin"))});
  {
    LogCapture log;
    ostrel_wifi_floor_record committed;
    EXPECT_EQ(ostrel_wifi_commit_config_set(nullptr, kOtaFirmwareDir, &committed),
              OSTREL_WIFI_INSTALL_OK);
    EXPECT_EQ(log.lines(), (Lines{other_keys_line("authenticity"),
                                  test_support::digests_line(ota("regdb.bin"))}));
    expect_record(record_on_disk(), expected_record(101, digest_of(test_support::second_key())));
  }
  // The new record binds.
  write_ota_set(100, &test_support::second_key());
  // The default copy's 100 would let this set pass, so the refusal, which names 101, comes from
  // the new record.
  expect_every_path(true, false, OSTREL_WIFI_CHECK_ROLLBACK,
                    {rollback_line("authenticity", 100, 101)});
}

// The commit writes an empty keys digest, which a device without keys then matches: 101 is refused
// below 105 although it is above the default copy.
TEST_F(DeviceFloorTest, ACommitWithoutKeysBindsNoKeys) {
  remove_keys();
  write_ota_set(105, nullptr);
  ASSERT_EQ(ostrel_wifi_commit_config_set(nullptr, kOtaFirmwareDir, nullptr),
            OSTREL_WIFI_INSTALL_OK);
  expect_record(record_on_disk(), expected_record(105, ""));
  write_ota_set(101, nullptr);
  expect_every_path(false, false, OSTREL_WIFI_CHECK_ROLLBACK,
                    {rollback_line("integrity", 101, 105)});
}

TEST_F(DeviceFloorTest, ACommitThatCannotCheckOrWriteChangesNothing) {
  write_ota_set(105, &test_support::trusted_key());
  ASSERT_EQ(ostrel_wifi_commit_config_set(nullptr, kOtaFirmwareDir, nullptr),
            OSTREL_WIFI_INSTALL_OK);
  const std::string before = test_support::read_file(kRecord);
  // A set above the recorded 105, so a commit that went through by mistake would change the record
  // and show up in the comparisons with before.
  write_ota_set(106, &test_support::trusted_key());

  // Another install or commit holds the lock.
  {
    const int parent = open("/data/vendor/firmware", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_NE(parent, -1);
    // A commit takes its lock on the target's parent directory. flock locks belong to the open
    // file, not to the process, so this lock stands in the way of a commit made by the same
    // process.
    ASSERT_EQ(flock(parent, LOCK_EX | LOCK_NB), 0);
    LogCapture log;
    EXPECT_EQ(ostrel_wifi_commit_config_set(nullptr, kOtaFirmwareDir, nullptr),
              OSTREL_WIFI_INSTALL_BUSY);
    EXPECT_EQ(log.lines(), Lines{commit_line("another install into it is running")});
    // Closing the descriptor gives up the lock; the commits below would otherwise be answered BUSY
    // too.
    close(parent);
  }
  // A set that does not check.
  write_file(ota("regdb.bin"), "changed");
  {
    LogCapture log;
    EXPECT_EQ(ostrel_wifi_commit_config_set(nullptr, kOtaFirmwareDir, nullptr),
              OSTREL_WIFI_INSTALL_CHECK_FAILED);
    const Lines lines = log.lines();
    ASSERT_FALSE(lines.empty());
    // Just the last line is compared, the commit's own; those before it come from the failed
    // check.
    EXPECT_EQ(lines.back(), commit_line("the set installed in " + std::string(kOtaFirmwareDir) +
                                        " does not check"));
  }
  EXPECT_EQ(test_support::read_file(kRecord), before);

  // A store whose write fails: the record as it was, in the store too.
  write_ota_set(106, &test_support::trusted_key());
  FakeStore fake;
  fake.found = OSTREL_WIFI_FLOOR_FOUND;
  // The store hands out the valid record at 105, so the set at 106 passes its check and the commit
  // gets as far as the write, which fails.
  fake.record = record_on_disk();
  const ostrel_wifi_floor_record stored = fake.record;
  const ostrel_wifi_floor_store store = {FakeStore::read, FakeStore::write, &fake};
  ASSERT_TRUE(set_ostrel_wifi_floor_store(&store));
  errno = 0;
  {
    LogCapture log;
    EXPECT_EQ(ostrel_wifi_commit_config_set(nullptr, kOtaFirmwareDir, nullptr),
              OSTREL_WIFI_INSTALL_FLOOR_UNWRITABLE);
    EXPECT_EQ(log.lines(), (Lines{checked_lines(true)[0],
                                  commit_line(std::string("the floor record ") + kRecord +
                                              " cannot be written: Input/output error")}));
  }
  expect_record(fake.record, stored);
  EXPECT_EQ(test_support::read_file(kRecord), before);
  // The last case needs the file store again, since it spoils the record file and not the fake's
  // answer.
  set_ostrel_wifi_floor_store(nullptr);

  // A record that cannot be read.
  fs::remove(kRecord);
  fs::create_directory(kRecord);
  LogCapture log;
  EXPECT_EQ(ostrel_wifi_commit_config_set(nullptr, kOtaFirmwareDir, nullptr),
            OSTREL_WIFI_INSTALL_FLOOR_UNREADABLE);
  EXPECT_EQ(log.lines(), (Lines{error_line(std::string("authenticity check: the floor record ") +
                                           kRecord + " cannot be read: Is a directory."),
                                commit_line("the floor cannot be read")}));
  // The directory is still there: a commit does not clear away what it cannot read to put a record
  // in its place.
  EXPECT_TRUE(fs::is_directory(kRecord));
}

// Another target than the OTA copy: its record beside it.
TEST_F(DeviceFloorTest, ACommitOfAnotherTargetKeepsItsRecordBesideIt) {
  // The record's name is made from the target's last name: the closing slash is dropped, then a
  // dot goes before it and .floor after it.
  const std::string target = "/data/vendor/firmware/other/";
  const std::string beside = "/data/vendor/firmware/.other.floor";
  write_ota_set(105, &test_support::trusted_key());
  fs::remove_all(target);
  fs::copy(kOtaFirmwareDir, target, fs::copy_options::recursive);
  EXPECT_EQ(ostrel_wifi_commit_config_set(nullptr, target.c_str(), nullptr),
            OSTREL_WIFI_INSTALL_OK);
  EXPECT_TRUE(fs::is_regular_file(beside));
  EXPECT_FALSE(fs::exists(kRecord));
  write_ota_set(101, &test_support::trusted_key());
  // The old copy has to go first, because fs::copy without an overwrite option fails on a file
  // that exists.
  fs::remove_all(target);
  fs::copy(kOtaFirmwareDir, target, fs::copy_options::recursive);
  {
    LogCapture log;
    EXPECT_EQ(ostrel_wifi_commit_config_set(nullptr, target.c_str(), nullptr),
              OSTREL_WIFI_INSTALL_ROLLBACK);
    EXPECT_EQ(log.lines(),
              (Lines{error_line("authenticity check: config version 101 in " + target +
                                kConfigInfoFileName + " is below 105: refused as a rollback."),
                     error_line("commit of " + target + ": the set installed in " + target +
                                " is below the floor.")}));
  }
  // TearDown in this class removes kRecord alone, so the test clears away its own target and the
  // record beside it.
  fs::remove_all(target);
  fs::remove(beside);
}

// The install entry point keeps the floor whatever rules the set was
// opened with: the record beside the target, where it binds the set's keys.
TEST_F(DeviceFloorTest, TheInstallEntryPointKeepsTheFloor) {
  const std::string incoming = "/data/vendor/firmware/incoming/";
  write_ota_set(105, &test_support::trusted_key());
  ASSERT_EQ(ostrel_wifi_commit_config_set(nullptr, kOtaFirmwareDir, nullptr),
            OSTREL_WIFI_INSTALL_OK);
  // Opens the set with a minimum version of 0, which lets 101 through. A refusal therefore comes
  // from the install, which reads the floor of the target itself. Returns the install's reason
  // after closing the set.
  const auto install = [&](uint32_t version) {
    write_ota_set(version, &test_support::trusted_key(), incoming);
    ostrel_wifi_check_failure failure;
    ostrel_wifi_config_set* set =
        open_ostrel_vendor_wifi_config_set(incoming.c_str(), kTrustedKeysDir, 0, &failure);
    EXPECT_NE(set, nullptr);
    const int reason = ostrel_wifi_install_config_set(set, nullptr, kOtaFirmwareDir, 0);
    close_ostrel_wifi_config_set(set);
    return reason;
  };
  // The config info of the committed 105, kept to show that a refused install leaves the target's
  // own as it was.
  const std::string installed = test_support::read_file(ota(kConfigInfoFileName));
  {
    LogCapture log;
    EXPECT_EQ(install(101), OSTREL_WIFI_INSTALL_ROLLBACK);
    const Lines lines = log.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(),
              error_line(std::string("install into ") + kOtaFirmwareDir +
                         ": its config version 101 is below 105, that of the floor record " +
                         kRecord + ": refused as a rollback."));
  }
  EXPECT_EQ(test_support::read_file(ota(kConfigInfoFileName)), installed);
  fs::remove(kRecord);
  fs::create_directory(kRecord);
  {
    LogCapture log;
    // 106 is above the committed 105, so the version gives no ground to refuse; the unreadable
    // record alone stops the install.
    EXPECT_EQ(install(106), OSTREL_WIFI_INSTALL_FLOOR_UNREADABLE);
    const Lines lines = log.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(),
              error_line(std::string("install into ") + kOtaFirmwareDir + ": the floor record " +
                         kRecord + " cannot be read: Is a directory."));
  }
  EXPECT_EQ(test_support::read_file(ota(kConfigInfoFileName)), installed);
  fs::remove(kRecord);
  EXPECT_EQ(install(106), OSTREL_WIFI_INSTALL_OK);  // the install leaves the record as it is
  // Raising the floor is the work of a commit: after this install of 106 there is still no record.
  EXPECT_FALSE(fs::exists(kRecord));
  fs::remove_all(incoming);
}

// A null and an empty target are the same mistake and get the same line. "/" is refused for
// another reason: the record is named after the target's last name and kept in its parent, and the
// root has neither.
TEST_F(DeviceFloorTest, ACommitNeedsATarget) {
  const struct {
    const char* target;
    const char* line;
    int reason;
  } cases[] = {
      {nullptr, "commit: no target directory given.", OSTREL_WIFI_INSTALL_BAD_ARGUMENT},
      {"", "commit: no target directory given.", OSTREL_WIFI_INSTALL_BAD_ARGUMENT},
      {"/", "commit of /: it has no name of its own in a parent directory.",
       OSTREL_WIFI_INSTALL_BAD_ARGUMENT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    LogCapture log;
    EXPECT_EQ(ostrel_wifi_commit_config_set(nullptr, c.target, nullptr), c.reason);
    EXPECT_EQ(log.lines(), Lines{error_line(c.line)});
  }
}

}  // namespace
