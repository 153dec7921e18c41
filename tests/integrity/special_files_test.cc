// Files that are not regular files, and a config-info file over the size
// bound, wherever the library meets them: as the config-info file and as
// a listed file. Every call returns within a second with the failure value
// and its lines; a FIFO that no one writes to or a device must not hold a
// caller, nor /dev/zero feed it without end. A listed file over the bound
// is no fault: it is streamed like any other.

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "deadline.h"
#include "descriptor_checked_test.h"
#include "fixtures.h"
#include "ostrel_wifi_firmware_config.h"

namespace {

using test_support::debug_line;
using test_support::encode_config_info;
using test_support::error_line;
using test_support::LogCapture;
using test_support::read_error_line;
using test_support::sha1sum_of;
using test_support::TempDir;
using test_support::write_file;
using Lines = std::vector<std::string>;

const char kNotAvailable[] = "integrity check: no config info file or file info is not available.";

// A call's result and lines as one text, for comparing across a process.
std::string outcome(const std::string& result, const Lines& lines) {
  // The result comes first and each line follows on a new one, as in "false\nfirst line\nsecond
  // line". Without lines the text is the result alone.
  std::string out = result;
  for (const std::string& line : lines) out += "\n" + line;
  return out;
}

// The return type of the call picks the overload, so a row for another kind of result needs an
// overload of its own here.
std::string text(bool b) { return b ? "true" : "false"; }
std::string text(uint32_t version) { return "version " + std::to_string(version); }
std::string text(const std::optional<FirmwareConfigInfo>& info) {
  return info ? "info " + std::to_string(info->config_files_size()) + " files" : "nothing";
}
std::string text(const std::optional<std::string>& sha1) { return sha1 ? *sha1 : "nothing"; }

// The three lines come from three layers: calc_file_sha1checksum writes the first,
// verify_config_file_integrity the second and the walk over the set the third. Rows that call a
// lower layer directly expect only the lines up to that layer.
Lines unreadable_listed_file(const std::string& path, const std::string& recorded) {
  return {error_line("read error for file: " + path),
          error_line("failed to get sha1checksum for " + path),
          error_line("integrity check failure for file: " + path +
                     ", expected checksum is: " + recorded)};
}

class SpecialFilesTest : public test_support::DescriptorCheckedTest {
 protected:
  // A config set in dir_ whose one listed file is "listed.bin".
  void list_one_file() {
    // Only lists the name. Whatever stands at listed.bin is made by the row itself.
    write_file(dir_ / kConfigInfoFileName, encode_config_info(1, {{"listed.bin", kRecorded}}));
  }
  bool verify_dir() { return verify_ostrel_vendor_wifi_config_integrity(dir_.path().c_str()); }

  TempDir dir_;
  const std::string kRecorded = std::string(40, '0');
};

TEST_F(SpecialFilesTest, EachCallReturnsAtOnceWithTheFailureValueAndItsLines) {
  // Rows place their special file at one of these two paths, and both are cleared before each row.
  const std::string info = dir_ / kConfigInfoFileName;
  const std::string listed = dir_ / "listed.bin";
  // A config-info file one byte over the bound.
  const std::string oversized = dir_ / "oversized.pb";
  // Made once for the whole table under a name of its own, so the clean-up between rows leaves it
  // in place.
  write_file(oversized, std::string(kMaxConfigInfoFileSize + 1, '\0'));
  // Creating a device node takes root. The rows that name /dev/zero or /dev/null directly, or link
  // to them, run for any user.
  const bool can_make_devices = getuid() == 0;

  struct Row {
    const char* what;
    std::function<void()> make;  // the special file, at info or at listed
    // Called inside run_with_deadline with a capture already open, so it returns only the result
    // as text.
    std::function<std::string()> call;
    std::string expected;
  };
  // Nobody opens the other end of the FIFO, so a plain blocking open for reading would wait for a
  // writer without end. The returned closure keeps its own copy of the path.
  const auto fifo_at = [](const std::string& path) {
    return [path] { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); };
  };
  // The closure keeps target as a bare pointer, so it has to outlive the table; the rows pass
  // string literals.
  const auto link_at = [](const std::string& path, const char* target) {
    return [path, target] { ASSERT_EQ(symlink(target, path.c_str()), 0); };
  };
  const auto device_at = [](const std::string& path, unsigned minor) {  // 1:3 null, 1:5 zero
    return [path, minor] { ASSERT_EQ(mknod(path.c_str(), S_IFCHR | 0600, makedev(1, minor)), 0); };
  };
  // bind() creates the socket file, and it stays after the descriptor is closed. Opening such a
  // file fails with ENXIO, whereas a FIFO or a device can be opened and is then turned down with
  // EINVAL.
  const auto socket_at = [](const std::string& path) {
    return [path] {
      const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un address = {};
      address.sun_family = AF_UNIX;
      // Strictly less, because copy() adds no NUL: the last byte of the zeroed sun_path has to
      // remain as the terminator.
      ASSERT_LT(path.size(), sizeof address.sun_path);
      path.copy(address.sun_path, path.size());
      ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
      close(fd);
    };
  };
  // For rows whose file already exists, either in /dev or as the oversized file.
  const auto nothing = [] {};
  // The line about a missing config info file belongs to set verification alone; loading the file
  // or asking for its version logs just the read error. Read errors for the config-info file carry
  // an errno, those for a listed file do not.
  const std::vector<Row> rows = {
      // The config-info file.
      {"FIFO as the config-info path", fifo_at(info),
       [&] { return text(get_firmware_config_info(info)); },
       outcome("nothing", {read_error_line(info, EINVAL)})},
      {"/dev/zero as the config-info path", nothing,
       [&] { return text(get_firmware_config_info("/dev/zero")); },
       outcome("nothing", {read_error_line("/dev/zero", EINVAL)})},
      {"/dev/null as the config-info path", nothing,
       [&] { return text(get_config_version("/dev/null")); },
       outcome(text(kNoConfigVersion), {read_error_line("/dev/null", EINVAL)})},
      {"socket as the config-info file of a set", socket_at(info),
       [&] { return text(verify_dir()); },
       outcome("false", {read_error_line(info, ENXIO), error_line(kNotAvailable)})},
      {"config-info file over the bound", nothing,
       [&] { return text(get_firmware_config_info(oversized)); },
       outcome("nothing", {read_error_line(oversized, EFBIG)})},
      {"FIFO as the config-info file of a set", fifo_at(info), [&] { return text(verify_dir()); },
       outcome("false", {read_error_line(info, EINVAL), error_line(kNotAvailable)})},
      {"FIFO as the config-info file of a version query", fifo_at(info),
       [&] { return text(get_ostrel_vendor_wifi_config_version(dir_.path().c_str())); },
       outcome(text(kNoConfigVersion), {read_error_line(info, EINVAL)})},
      {"zero device as the config-info file of a set", device_at(info, 5),
       [&] { return text(verify_dir()); },
       outcome("false", {read_error_line(info, EINVAL), error_line(kNotAvailable)})},
      {"null device as the config-info file of a set", device_at(info, 3),
       [&] { return text(verify_dir()); },
       outcome("false", {read_error_line(info, EINVAL), error_line(kNotAvailable)})},
      // A listed file.
      {"FIFO as a file to checksum", fifo_at(listed),
       [&] { return text(calc_file_sha1checksum(listed)); },
       outcome("nothing", {error_line("read error for file: " + listed)})},
      {"FIFO as a listed file", fifo_at(listed), [&] { return text(verify_dir()); },
       outcome("false", unreadable_listed_file(listed, kRecorded))},
      {"link to /dev/zero as a listed file", link_at(listed, "/dev/zero"),
       [&] { return text(verify_dir()); },
       outcome("false", unreadable_listed_file(listed, kRecorded))},
      {"link to /dev/null as a listed file", link_at(listed, "/dev/null"),
       [&] { return text(verify_dir()); },
       outcome("false", unreadable_listed_file(listed, kRecorded))},
      {"/dev/zero as a file to verify", nothing,
       [&] { return text(verify_config_file_integrity("/dev/zero", kRecorded)); },
       outcome("false", {error_line("read error for file: /dev/zero"),
                         error_line("failed to get sha1checksum for /dev/zero")})},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // The blanks around the word matter: "zero device as" matches, "/dev/zero as" does not. A new
    // row that uses device_at needs " device " in its name, or it will fail for ordinary users
    // instead of being skipped.
    const bool is_device_row = std::string(row.what).find(" device ") != std::string::npos;
    if (is_device_row && !can_make_devices) {
      printf("not run, only root can make a device: %s\n", row.what);
      continue;
    }
    // Rows share these paths, and mkfifo, symlink, mknod and bind all fail on a name that exists.
    // A failed unlink just means that there was nothing to remove.
    unlink(info.c_str());
    unlink(listed.c_str());
    row.make();
    struct stat st;
    // When info is still free, the row is about the listed file or a path outside the set, and an
    // ordinary list is written. Writing it over a FIFO would block until a reader came. lstat
    // looks at the name itself without opening it.
    if (lstat(info.c_str(), &st) != 0) list_one_file();
    const auto result = test_support::run_with_deadline(
        [&] {
          // Opened inside the callable because the lines are logged there; they come back only as
          // part of the returned text.
          LogCapture log;
          // Held in a variable so that the call is over before log.lines() is read. Inside one
          // argument list the order would be unspecified.
          const std::string r = row.call();
          return outcome(r, log.lines());
        },
        std::chrono::seconds(1));
    ASSERT_TRUE(result.has_value()) << "no answer within a second";
    EXPECT_EQ(*result, row.expected);
  }
}

TEST_F(SpecialFilesTest, ListedFileOverTheBoundIsStreamedAndVerified) {
  // The same size that gets a config-info file refused with EFBIG; for a listed file this bound
  // does not apply.
  write_file(dir_ / "big.bin", std::string(kMaxConfigInfoFileSize + 1, 'b'));
  const std::string sha1 = sha1sum_of(dir_ / "big.bin");
  write_file(dir_ / kConfigInfoFileName, encode_config_info(1, {{"big.bin", sha1}}));
  LogCapture log;

  EXPECT_TRUE(verify_dir());
  EXPECT_EQ(log.lines(),
            Lines{debug_line("The checksum of file: " + (dir_ / "big.bin") + " is " + sha1)});
}

// Sparse files (no disk space) that take a set past kMaxStreamedSetSize are
// refused as they are opened, unread: the check answers at once instead of
// hashing zeros for seconds, or for an hour.
TEST_F(SpecialFilesTest, ASetPastTheStreamedBoundIsRefusedAtOnce) {
  // In the second row 5 + (bound - 4) = bound + 1. Each file alone stays within the bound, so only
  // a running total over the set can refuse b.bin.
  const struct {
    const char* what;
    off_t first_size, second_size;
    const char* crossing;
  } cases[] = {
      {"the first file alone", static_cast<off_t>(kMaxStreamedSetSize) + 1, 0, "a.bin"},
      {"the second file", 5, static_cast<off_t>(kMaxStreamedSetSize) - 4, "b.bin"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Creates the files in the first round and empties them in the second, before truncate gives
    // them their sizes.
    for (const char* name : {"a.bin", "b.bin"}) write_file(dir_ / name, "");
    ASSERT_EQ(truncate((dir_ / "a.bin").c_str(), c.first_size), 0);
    ASSERT_EQ(truncate((dir_ / "b.bin").c_str(), c.second_size), 0);
    // Only the 5-byte file is really hashed. A refused file is never compared, so any recorded
    // text serves, and running sha1sum over a gigabyte of zeros is avoided.
    const std::string a_sha1 = c.first_size == 5 ? sha1sum_of(dir_ / "a.bin") : kRecorded;
    write_file(dir_ / kConfigInfoFileName,
               encode_config_info(1, {{"a.bin", a_sha1}, {"b.bin", kRecorded}}));
    const std::string crossing = dir_ / c.crossing;
    Lines expected;
    // In this row a.bin is within the bound, so it is read and logged before b.bin is refused.
    if (c.first_size == 5) {
      expected.push_back(debug_line("The checksum of file: " + (dir_ / "a.bin") + " is " + a_sha1));
    }
    // A refusal takes the place of the read and checksum lines, and the usual failure line of the
    // set walk follows it.
    expected.push_back(error_line("integrity check: config set in " + dir_.path() +
                                  " holds more than 1073741824 bytes: " + crossing + " refused."));
    expected.push_back(error_line("integrity check failure for file: " + crossing +
                                  ", expected checksum is: " + kRecorded));
    const auto result = test_support::run_with_deadline(
        [&] {
          LogCapture log;
          std::string verdicts;
          const bool c_face = verify_dir();
          // The verdicts are joined as numbers in the order of the calls, so a missing, extra or
          // swapped call changes the text.
          const bool cxx_face = verify_config_set_integrity(
              dir_.path(), [&](const ConfigFile&, const std::string&, ostrel_wifi::FileVerdict v) {
                verdicts += std::to_string(static_cast<int>(v));
              });
          return outcome(text(c_face) + " " + text(cxx_face) + " " + verdicts, log.lines());
        },
        std::chrono::seconds(1));
    ASSERT_TRUE(result.has_value()) << "no answer within a second";
    // When b.bin crosses the bound, a.bin has already been found intact. When a.bin crosses it,
    // b.bin is still reported, as not checked.
    const int refused = static_cast<int>(ostrel_wifi::FileVerdict::kRefused);
    const std::string verdicts =
        c.first_size == 5
            ? std::to_string(static_cast<int>(ostrel_wifi::FileVerdict::kIntact)) +
                  std::to_string(refused)
            : std::to_string(refused) +
                  std::to_string(static_cast<int>(ostrel_wifi::FileVerdict::kNotChecked));
    // Both entry points run under one capture, the C one first, and each must log the same lines,
    // so the expected block appears twice.
    Lines both_faces = expected;
    both_faces.insert(both_faces.end(), expected.begin(), expected.end());
    EXPECT_EQ(*result, outcome("false false " + verdicts, both_faces));
  }
}

TEST_F(SpecialFilesTest, ConfigInfoFileOfExactlyTheBoundLoads) {
  // One entry whose name makes the encoding exactly kMaxConfigInfoFileSize.
  std::string name(kMaxConfigInfoFileSize - 16, 'n');
  std::string encoding = encode_config_info(1, {{name, "x"}});
  // Corrects the first guess by the measured difference: an encoding 3 bytes over the bound takes
  // 3 bytes off the name. If it is under the bound, the unsigned difference wraps and the
  // subtraction lengthens the name instead.
  name.resize(name.size() - (encoding.size() - kMaxConfigInfoFileSize));
  encoding = encode_config_info(1, {{name, "x"}});
  // The correction holds only if each byte of the name costs one byte of encoding, so the size is
  // confirmed before anything relies on it.
  ASSERT_EQ(encoding.size(), kMaxConfigInfoFileSize);
  write_file(dir_ / kConfigInfoFileName, encoding);
  LogCapture log;

  const auto info = get_firmware_config_info(dir_ / kConfigInfoFileName);
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->config_files(0).file_name(), name);
  EXPECT_EQ(log.lines(), Lines{});
}

}  // namespace
