// Every entry point under allocation failure: after a warm-up call, the
// k-th allocation of a call fails, for k = 1, 2, ... until a call asks for
// fewer than k. Each such call must return the right answer or the failure
// value (never a wrong true, never a version that is not the file's),
// write no more than the lines of a failure, leave no descriptor open and
// let no exception out. Leaks are LeakSanitizer's to find (ASan builds).
//
// Runs in the private root of in_device_root.sh, so that the entry points
// with built-in locations are swept at their real paths; outside one, only
// the entry points that take a path or a directory are.

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "allocation_faults.h"
#include "fixtures.h"
#include "ostrel_wifi_firmware_config.h"
#include "signed_set.h"

extern "C" int __lsan_do_recoverable_leak_check() __attribute__((weak));

namespace {

using test_support::encode_config_info;
using test_support::sha1sum_of;
using test_support::TempDir;
using test_support::write_file;
using Lines = std::vector<std::string>;

// ---- The log, captured without counting -------------------------------------

Lines g_lines;

void capture(int priority, const char* tag, const char* message) {
  allocation_faults::Paused paused;
  g_lines.push_back(std::string(priority == OSTREL_WIFI_LOG_DEBUG     ? "D "
                                : priority == OSTREL_WIFI_LOG_WARNING ? "W "
                                                                      : "E ") +
                    tag + ": " + message);
}

size_t g_fail_at = 0;  // 0: nothing fails, allocations are only counted

// Runs one call of the library with the armed fault in force.
template <typename Call>
auto armed(Call&& call) {
  struct Disarm {
    ~Disarm() { allocation_faults::disarm(); }
  };
  allocation_faults::arm(g_fail_at);
  Disarm disarm;
  return call();
}

// ---- The cases ------------------------------------------------------------------

// A config set of several files, as an OTA update leaves it.
struct ConfigSet {
  const char* what;
  std::string dir;
  std::string keys_dir;  // the trusted key of its signature
  uint32_t version;
  std::vector<std::string> names;
  std::vector<std::string> recorded;  // checksum texts as the config-info file records them
  bool intact;

  std::string info_path() const { return dir + kConfigInfoFileName; }
  std::string last_file() const { return dir + names.back(); }
};

// Writes the set into dir: three files, all recorded rightly or the last one
// with its SHA-1 unset, the form of a forged entry; each with its SHA-256
// and size, the set made for the device class of the policy in keys_dir and
// signed by both keys that keys_dir trusts, as the policy requires.
ConfigSet write_set(const char* what, const std::string& dir, const std::string& keys_dir,
                    uint32_t version, bool intact) {
  ConfigSet set{what, dir,   keys_dir, version, {"wlan/board.bin", "regdb.bin", "wlan/wifi.ini"},
                {},   intact};
  const std::string contents[] = {std::string(3000, 'b'), "regulatory db", "[wifi]\nmode=ap\n"};
  std::vector<test_support::SignedEntry> entries;
  for (size_t i = 0; i < set.names.size(); ++i) {
    write_file(dir + set.names[i], contents[i]);
    const bool forged = !intact && i + 1 == set.names.size();
    set.recorded.push_back(forged ? "" : sha1sum_of(dir + set.names[i]));
    entries.push_back({set.names[i],
                       forged ? std::nullopt : std::optional<std::string>(set.recorded.back()),
                       test_support::sha256sum_of(dir + set.names[i]), contents[i].size()});
  }
  const std::string bytes =
      test_support::encode_signed_config_info(version, entries, std::string("acme-router-v2"));
  write_file(set.info_path(), bytes);
  write_file(set.info_path() + ".sig",
             test_support::encode_signatures(
                 {test_support::signature_by(test_support::trusted_key(), bytes),
                  test_support::signature_by(test_support::second_key(), bytes)}));
  write_file(keys_dir + "vendor.pem", test_support::trusted_key().public_pem());
  write_file(keys_dir + "second.pem", test_support::second_key().public_pem());
  // Both rules of a policy: two of the two keys, and the set's device class.
  write_file(keys_dir + "policy",
             "# the device's policy\nthreshold=2\ncompatible=acme-router-v2\n");
  return set;
}

// ---- The entry points -------------------------------------------------------------

std::string text(bool b) { return b ? "true" : "false"; }
std::string text(uint32_t version) { return "version " + std::to_string(version); }
std::string text(const std::optional<std::string>& s) { return s ? "text " + *s : "nothing"; }
std::string text(const std::optional<FirmwareConfigInfo>& info) {
  if (!info) return "nothing";
  std::string out = "info " + std::to_string(info->config_version());
  for (const ConfigFile& f : info->config_files())
    out += " " + f.file_name() + "=" + f.sha1_checksum();
  return out;
}

const unsigned char kDigest[20] = {0xa9, 0x99, 0x3e, 0x36, 0x47, 0x06, 0x81, 0x6a, 0xba, 0x3e,
                                   0x25, 0x71, 0x78, 0x50, 0xc2, 0x6c, 0x9c, 0xd0, 0xd8, 0x9d};

// One entry point: how it is called on a set, its right answer there, and
// its failure value. To sweep a new entry point, add a row.
struct EntryPoint {
  const char* name;
  bool at_built_in_location;  // needs the private root
  std::function<std::string(const ConfigSet&)> call;
  std::function<std::string(const ConfigSet&)> right;
  std::string failure;
};

// An opened set, which this closes: null with the reason it failed, or its
// version, its names, and whether each descriptor holds the bytes of its
// file in s.dir: a set that opens must be the right one.
std::string text(ostrel_wifi_config_set* opened, int reason, const ConfigSet& s) {
  allocation_faults::Paused paused;
  if (opened == nullptr) return "null, reason " + std::to_string(reason);
  std::string out = "set " + std::to_string(ostrel_wifi_config_set_version(opened)) + ":";
  for (size_t i = 0; i < ostrel_wifi_config_set_file_count(opened); ++i) {
    const std::string name = ostrel_wifi_config_set_file_name(opened, i);
    const std::string bytes = test_support::read_file(s.dir + name);
    size_t size = 0;
    const void* data = ostrel_wifi_config_set_file_data(opened, i, &size);
    const bool same = test_support::bytes_at(ostrel_wifi_config_set_file_fd(opened, i)) == bytes &&
                      data != nullptr && std::string(static_cast<const char*>(data), size) == bytes;
    out += " " + name + (same ? "" : " (other bytes)");
  }
  const bool same_info = test_support::bytes_at(ostrel_wifi_config_set_config_info_fd(opened)) ==
                         test_support::read_file(s.info_path());
  out += same_info ? ", config info" : ", other config info";
  const int signature = ostrel_wifi_config_set_signature_fd(opened);
  if (signature == -1) {
    out += ", no signature";
  } else {
    const bool same_signature =
        test_support::bytes_at(signature) == test_support::read_file(s.info_path() + ".sig");
    out += same_signature ? ", signature" : ", other signature";
  }
  close_ostrel_wifi_config_set(opened);
  return out;
}

// The right opened set: s, or for the set with its last file forged the
// reason of a file that does not match.
std::string opened(const ConfigSet& s, bool with_signature) {
  if (!s.intact) return "null, reason " + std::to_string(OSTREL_WIFI_CHECK_FILE_MISMATCH);
  std::string out = "set " + std::to_string(s.version) + ":";
  for (const std::string& name : s.names) out += " " + name;
  return out + ", config info" + (with_signature ? ", signature" : ", no signature");
}

const std::string kNoMemory = "null, reason " + std::to_string(OSTREL_WIFI_CHECK_NO_MEMORY);

// An accessor that may make a descriptor, called armed on the set s opened
// unarmed (for the set with its last file forged, which does not open:
// "no set"): whether the descriptor it gives holds the last file's bytes,
// or -1 with errno.
template <typename Accessor>
std::string descriptor_of_last_file(const ConfigSet& s, Accessor&& accessor) {
  ostrel_wifi_config_set* set =
      open_ostrel_vendor_wifi_config_set(s.dir.c_str(), s.keys_dir.c_str(), s.version, nullptr);
  if (set == nullptr) return "no set";
  const size_t last = ostrel_wifi_config_set_file_count(set) - 1;
  errno = 0;
  const int fd = armed([&] { return accessor(set, last); });
  const int error = errno;
  allocation_faults::Paused paused;
  std::string out = "-1, " + std::string(strerror(error));
  if (fd != -1) {
    out = test_support::bytes_at(fd) == test_support::read_file(s.last_file()) ? "its bytes"
                                                                               : "other bytes";
  }
  // A descriptor of the caller's own is closed; the set's own goes with it.
  if (fd != -1 && fd != ostrel_wifi_config_set_file_fd(set, last)) close(fd);
  close_ostrel_wifi_config_set(set);
  return out;
}

std::string last_files_bytes(const ConfigSet& s) { return s.intact ? "its bytes" : "no set"; }
const std::string kNoDescriptorForWantOfMemory = "-1, " + std::string(strerror(ENOMEM));

// The failure's line that a C++ entry point hands over in report instead of
// logging it (the lines logged since before must not hold it), shown here as
// a caller shows it: the sweep then judges it as it judges a logged line.
// Short of memory, it is the guard's line.
template <typename Report>
void show_handed_over(const std::string& entry_point, const Report& report, size_t before) {
  if (report.reason == OSTREL_WIFI_CHECK_NO_MEMORY ||
      report.reason == OSTREL_WIFI_INSTALL_NO_MEMORY) {
    EXPECT_EQ(report.message, entry_point + " failed: std::bad_alloc.");
  }
  if (report.message.empty()) return;
  const std::string shown = "E WiFiFirmwareConfigLib: " + report.message;
  EXPECT_EQ(std::count(g_lines.begin() + before, g_lines.end(), shown), 0)
      << "logged too: " << shown;
  g_lines.push_back(shown);
}

// Installs s, opened uninjected, armed, into a target that is not there yet,
// each time anew: by the C face, or by the C++ face with a report.
std::string installed(const ConfigSet& s, bool with_report) {
  static const TempDir installs;
  const std::string target = installs / "fw/wifi/";
  ostrel_wifi::ConfigSet set;
  {
    allocation_faults::Paused paused;
    std::filesystem::remove_all(installs / "fw");
    std::filesystem::create_directory(installs / "fw");
    set = ostrel_wifi::ConfigSet(
        open_ostrel_vendor_wifi_config_set(s.dir.c_str(), s.keys_dir.c_str(), 0, nullptr));
  }
  if (!set) return "not opened";
  int reason;
  if (with_report) {
    ostrel_wifi::InstallReport report;
    const size_t before = g_lines.size();
    reason = armed([&] { return ostrel_wifi::install_config_set(set, "", target, 0, &report); });
    show_handed_over("ostrel_wifi::install_config_set", report, before);
  } else {
    reason = armed(
        [&] { return ostrel_wifi_install_config_set(set.get(), nullptr, target.c_str(), 0); });
  }
  allocation_faults::Paused paused;
  set = ostrel_wifi::ConfigSet();
  return "reason " + std::to_string(reason) +
         (std::filesystem::exists(target + kConfigInfoFileName) ? ", installed"
                                                                : ", nothing installed");
}

const EntryPoint kEntryPoints[] = {
    {"hex_string", false,
     [](const ConfigSet&) { return "text " + armed([] { return hex_string(kDigest, 20); }); },
     [](const ConfigSet&) { return std::string("text a9993e364706816aba3e25717850c26c9cd0d89d"); },
     "text "},
    {"calc_file_sha1checksum", false,
     [](const ConfigSet& s) {
       const std::string path = s.last_file();
       return text(armed([&] { return calc_file_sha1checksum(path); }));
     },
     [](const ConfigSet& s) { return "text " + sha1sum_of(s.last_file()); }, "nothing"},
    {"verify_config_file_integrity", false,
     [](const ConfigSet& s) {
       const std::string path = s.last_file();
       const std::string& expected = s.recorded.back();
       return text(armed([&] { return verify_config_file_integrity(path, expected); }));
     },
     [](const ConfigSet& s) { return text(s.intact); }, "false"},
    {"get_firmware_config_info", false,
     [](const ConfigSet& s) {
       const std::string path = s.info_path();
       return text(armed([&] { return get_firmware_config_info(path); }));
     },
     [](const ConfigSet& s) {
       std::string out = "info " + std::to_string(s.version);
       for (size_t i = 0; i < s.names.size(); ++i) out += " " + s.names[i] + "=" + s.recorded[i];
       return out;
     },
     "nothing"},
    {"get_config_version", false,
     [](const ConfigSet& s) {
       const std::string path = s.info_path();
       return text(armed([&] { return get_config_version(path); }));
     },
     [](const ConfigSet& s) { return text(s.version); }, text(kNoConfigVersion)},
    {"get_ostrel_vendor_wifi_config_version", false,
     [](const ConfigSet& s) {
       return text(armed([&] { return get_ostrel_vendor_wifi_config_version(s.dir.c_str()); }));
     },
     [](const ConfigSet& s) { return text(s.version); }, text(kNoConfigVersion)},
    {"verify_ostrel_vendor_wifi_config_integrity", false,
     [](const ConfigSet& s) {
       return text(
           armed([&] { return verify_ostrel_vendor_wifi_config_integrity(s.dir.c_str()); }));
     },
     [](const ConfigSet& s) { return text(s.intact); }, "false"},
    {"verify_config_set_integrity", false,
     [](const ConfigSet& s) {
       std::vector<ostrel_wifi::FileVerdict> verdicts;
       verdicts.reserve(s.names.size());
       const ostrel_wifi::FileVerdictSink sink = [&](const ConfigFile&, const std::string&,
                                                     ostrel_wifi::FileVerdict v) {
         allocation_faults::Paused paused;
         verdicts.push_back(v);
       };
       const bool result = armed([&] { return verify_config_set_integrity(s.dir, sink); });
       // Every verdict told is the right one; a call that failed may have
       // told those of the entries before the failure.
       std::vector<ostrel_wifi::FileVerdict> right(s.names.size(),
                                                   ostrel_wifi::FileVerdict::kIntact);
       if (!s.intact) right.back() = ostrel_wifi::FileVerdict::kMismatch;
       const bool told_right =
           result ? verdicts == right
                  : std::equal(verdicts.begin(), verdicts.end(), right.begin(),
                               right.begin() + std::min(verdicts.size(), right.size())) &&
                        verdicts.size() <= right.size();
       return told_right ? text(result) : text(result) + ", with wrong verdicts";
     },
     [](const ConfigSet& s) { return text(s.intact); }, "false"},
    {"verify_ostrel_vendor_wifi_config_authenticity", false,
     [](const ConfigSet& s) {
       return text(armed([&] {
         return verify_ostrel_vendor_wifi_config_authenticity(s.dir.c_str(), s.keys_dir.c_str(),
                                                              s.version);
       }));
     },
     [](const ConfigSet& s) { return text(s.intact); }, "false"},
    {"verify_config_set_authenticity", false,
     [](const ConfigSet& s) {
       ostrel_wifi::SignatureVerdict signature;
       const bool result = armed([&] {
         return verify_config_set_authenticity(s.dir, s.keys_dir, s.version, nullptr, &signature);
       });
       allocation_faults::Paused paused;
       // A verdict of kValid always comes with its key's id, whatever failed.
       if (signature.status == ostrel_wifi::SignatureStatus::kValid &&
           signature.key_id.size() != 16) {
         return text(result) + ", with a valid signature verdict without its key id";
       }
       return result ? "true, signed by " + signature.key_id : text(result);
     },
     [](const ConfigSet& s) {
       return s.intact ? "true, signed by " + test_support::trusted_key().id_hex()
                       : std::string("false");
     },
     "false"},
    {"open_ostrel_vendor_wifi_config_set", false,
     [](const ConfigSet& s) {
       ostrel_wifi_check_failure failure = {-1, 0};
       ostrel_wifi_config_set* set = armed([&] {
         return open_ostrel_vendor_wifi_config_set(s.dir.c_str(), s.keys_dir.c_str(), s.version,
                                                   &failure);
       });
       return text(set, failure.reason, s);
     },
     [](const ConfigSet& s) { return opened(s, true); }, kNoMemory},
    {"open_ostrel_vendor_wifi_config_set_unsigned", false,
     [](const ConfigSet& s) {
       ostrel_wifi_check_failure failure = {-1, 0};
       ostrel_wifi_config_set* set = armed(
           [&] { return open_ostrel_vendor_wifi_config_set_unsigned(s.dir.c_str(), &failure); });
       return text(set, failure.reason, s);
     },
     [](const ConfigSet& s) { return opened(s, false); }, kNoMemory},
    {"ostrel_wifi::open_config_set", false,
     [](const ConfigSet& s) {
       ostrel_wifi::SetRules rules;
       rules.keys_dir = s.keys_dir;
       rules.min_version = s.version;
       ostrel_wifi::CheckReport report;
       const size_t before = g_lines.size();
       ostrel_wifi::ConfigSet set =
           armed([&] { return ostrel_wifi::open_config_set(s.dir, rules, nullptr, &report); });
       show_handed_over("ostrel_wifi::open_config_set", report, before);
       return text(set.release(), report.reason, s);
     },
     [](const ConfigSet& s) { return opened(s, true); }, kNoMemory},
    {"ostrel_wifi_install_config_set", false,
     [](const ConfigSet& s) { return installed(s, false); },
     [](const ConfigSet& s) {
       return s.intact ? std::string("reason 0, installed") : std::string("not opened");
     },
     "reason " + std::to_string(OSTREL_WIFI_INSTALL_NO_MEMORY) + ", nothing installed"},
    {"ostrel_wifi::install_config_set", false,
     [](const ConfigSet& s) { return installed(s, true); },
     [](const ConfigSet& s) {
       return s.intact ? std::string("reason 0, installed") : std::string("not opened");
     },
     "reason " + std::to_string(OSTREL_WIFI_INSTALL_NO_MEMORY) + ", nothing installed"},
    {"ostrel_wifi_config_set_file_fd", false,
     [](const ConfigSet& s) {
       return descriptor_of_last_file(s, [](const ostrel_wifi_config_set* set, size_t index) {
         return ostrel_wifi_config_set_file_fd(set, index);
       });
     },
     last_files_bytes, kNoDescriptorForWantOfMemory},
    {"ostrel_wifi_config_set_open_file", false,
     [](const ConfigSet& s) {
       return descriptor_of_last_file(s, [](const ostrel_wifi_config_set* set, size_t index) {
         return ostrel_wifi_config_set_open_file(set, ostrel_wifi_config_set_file_name(set, index));
       });
     },
     last_files_bytes, kNoDescriptorForWantOfMemory},
    {"ostrel_wifi_revert_config_set", false,
     [](const ConfigSet& s) {
       // A trial, set each time anew: the set on trial (the set swept and
       // a file it does not list) and, as the previous set, the set
       // swept; reverted, armed, by the rules of a device without keys.
       static const TempDir device;
       const std::string parent = device / "data/vendor/firmware/";
       {
         allocation_faults::Paused paused;
         std::filesystem::remove_all(device / "data");
         std::filesystem::create_directories(parent);
         std::filesystem::copy(s.dir, parent + "wifi", std::filesystem::copy_options::recursive);
         test_support::write_file(parent + "wifi/on-trial", "");
         std::filesystem::copy(s.dir, parent + ".wifi.previous",
                               std::filesystem::copy_options::recursive);
       }
       const int reason = armed(
           [&] { return ostrel_wifi_revert_config_set(device.path().c_str(), kOtaFirmwareDir); });
       allocation_faults::Paused paused;
       const bool on_trial = std::filesystem::exists(parent + "wifi/on-trial"),
                  previous = std::filesystem::exists(parent + ".wifi.previous");
       return "reason " + std::to_string(reason) +
              (on_trial && previous     ? ", nothing put back"
               : !on_trial && !previous ? ", put back"
                                        : ", the sets moved but not switched");
     },
     [](const ConfigSet& s) {
       return s.intact ? std::string("reason 0, put back")
                       : "reason " + std::to_string(OSTREL_WIFI_INSTALL_PREVIOUS_INVALID) +
                             ", nothing put back";
     },
     "reason " + std::to_string(OSTREL_WIFI_INSTALL_NO_MEMORY) + ", nothing put back"},
    {"set_ostrel_wifi_log_sink", false,
     [](const ConfigSet&) {
       armed([] { set_ostrel_wifi_log_sink(capture); });
       return std::string("set");
     },
     [](const ConfigSet&) { return std::string("set"); }, "set"},
    {"set_ostrel_wifi_log_min_priority", false,
     [](const ConfigSet&) {
       armed([] { set_ostrel_wifi_log_min_priority(0); });
       return std::string("set");
     },
     [](const ConfigSet&) { return std::string("set"); }, "set"},
    {"get_ota_updated_firmware_config_info", true,
     [](const ConfigSet&) {
       return text(armed([] { return get_ota_updated_firmware_config_info(); }));
     },
     [](const ConfigSet& s) {
       std::string out = "info " + std::to_string(s.version);
       for (size_t i = 0; i < s.names.size(); ++i) out += " " + s.names[i] + "=" + s.recorded[i];
       return out;
     },
     "nothing"},
    {"get_ostrel_default_vendor_wifi_config_version", true,
     [](const ConfigSet&) {
       return text(armed([] { return get_ostrel_default_vendor_wifi_config_version(); }));
     },
     [](const ConfigSet& s) { return text(s.version); }, text(kNoConfigVersion)},
    {"get_ostrel_ota_updated_wifi_config_version", true,
     [](const ConfigSet&) {
       return text(armed([] { return get_ostrel_ota_updated_wifi_config_version(); }));
     },
     [](const ConfigSet& s) { return text(s.version); }, text(kNoConfigVersion)},
    {"verify_ostrel_ota_updated_wifi_config_integrity", true,
     [](const ConfigSet&) {
       return text(armed([] { return verify_ostrel_ota_updated_wifi_config_integrity(); }));
     },
     [](const ConfigSet& s) { return text(s.intact); }, "false"},
    {"verify_ostrel_ota_updated_wifi_config_authenticity", true,
     [](const ConfigSet&) {
       return text(armed([] { return verify_ostrel_ota_updated_wifi_config_authenticity(); }));
     },
     [](const ConfigSet& s) { return text(s.intact); }, "false"},
    {"open_ostrel_ota_updated_wifi_config_set", true,
     [](const ConfigSet& s) {
       ostrel_wifi_check_failure failure = {-1, 0};
       ostrel_wifi_config_set* set =
           armed([&] { return open_ostrel_ota_updated_wifi_config_set(&failure); });
       return text(set, failure.reason, s);
     },
     [](const ConfigSet& s) { return opened(s, true); }, kNoMemory},
    {"ostrel_wifi::open_ota_config_set", true,
     [](const ConfigSet& s) {
       ostrel_wifi::CheckReport report;
       const size_t before = g_lines.size();
       ostrel_wifi::ConfigSet set =
           armed([&] { return ostrel_wifi::open_ota_config_set("", nullptr, &report); });
       show_handed_over("ostrel_wifi::open_ota_config_set", report, before);
       return text(set.release(), report.reason, s);
     },
     [](const ConfigSet& s) { return opened(s, true); }, kNoMemory},
};

// ---- What an injected call may write ------------------------------------------------

// Whether line is expected, or expected as written when its message could
// not be formatted: the bare format, whose "%s" may stand for any text.
bool matches(const std::string& line, const std::string& expected) {
  if (line == expected) return true;
  const size_t start = expected.find(": ") + 2;  // after the priority and tag
  if (line.compare(0, start, expected, 0, start) != 0) return false;
  std::vector<std::string> pieces;  // the format's texts around its "%s"
  for (size_t from = start;;) {
    const size_t at = line.find("%s", from);
    pieces.push_back(line.substr(from, at == std::string::npos ? std::string::npos : at - from));
    if (at == std::string::npos) break;
    from = at + 2;
  }
  if (pieces.size() == 1) return false;  // no "%s": nothing could fail to format
  const std::string message = expected.substr(start);
  const std::string& first = pieces.front();
  const std::string& last = pieces.back();
  if (message.compare(0, first.size(), first) != 0) return false;
  if (message.size() < first.size() + last.size() ||
      message.compare(message.size() - last.size(), last.size(), last) != 0) {
    return false;
  }
  size_t at = first.size();
  for (size_t i = 1; i + 1 < pieces.size(); ++i) {
    at = message.find(pieces[i], at);
    if (at == std::string::npos) return false;
    at += pieces[i].size();
  }
  return at <= message.size() - last.size();
}

// The lines of an injected call: the first lines of the uninjected call
// (those written before the failure), then, if it failed, the entry point's
// one line about it; a call that gave the right answer wrote them all.
std::string judge_lines(const Lines& lines, const Lines& reference, const std::string& entry_point,
                        bool gave_right_answer) {
  size_t i = 0;
  while (i < lines.size() && i < reference.size() && matches(lines[i], reference[i])) ++i;
  const std::string failure_line =
      "E WiFiFirmwareConfigLib: " + entry_point + " failed: std::bad_alloc.";
  if (gave_right_answer && i == lines.size() && i == reference.size()) return "";
  // Work done, and only its clean-up short of memory: the right answer,
  // and one warning that what could not be removed is left for later.
  if (gave_right_answer && i == reference.size() && i + 1 == lines.size() &&
      lines[i].rfind("W ", 0) == 0 &&
      lines[i].find(": Cannot allocate memory; the next install removes it.") !=
          std::string::npos) {
    return "";
  }
  if (i + 1 == lines.size() && lines[i] == failure_line) return "";
  std::string out = "lines:";
  for (const std::string& l : lines) out += "\n  " + l;
  out += "\nexpected a prefix of:";
  for (const std::string& l : reference) out += "\n  " + l;
  out += "\nthen " + std::string(gave_right_answer ? "nothing" : "\"" + failure_line + "\"");
  return out;
}

// ---- What protobuf cannot survive -----------------------------------------------------

// protobuf 6.33's parser adds an element to a repeated message field by
// counting it into the field and then creating it, from the field's third
// element on (RepeatedPtrFieldBase::AddInternal; the first two are created
// before they are counted). When creating it throws std::bad_alloc, the
// field's last slot holds an uninitialised pointer, which the half-parsed
// message's destructor then deletes: a crash inside protobuf that no caller
// can prevent. protobuf 3.21 creates the element first (a leak instead, see
// allocation_failure.supp). So against protobuf 6.33 the sweep does not fail
// the creation of the third and later ConfigFile of each parse; every other
// allocation of the parse, that element's own fields included, it fails.
#if GOOGLE_PROTOBUF_VERSION >= 6033000
constexpr bool kElementCreationIsFatal = true;
#else
constexpr bool kElementCreationIsFatal = false;
#endif

// The injection points to pass over, from the ConfigFile creations that
// the uninjected call noted: each parse creates one for each listed file,
// in order.
std::vector<size_t> unsurvivable_points(const ConfigSet& set) {
  const std::vector<size_t>& created = allocation_faults::watched();
  std::vector<size_t> points;
  for (size_t i = 0; i < created.size(); ++i) {
    if (i % set.names.size() >= 2) points.push_back(created[i]);
  }
  return points;
}

// ---- The sweep --------------------------------------------------------------------------

class AllocationFailureTest : public ::testing::Test {
 protected:
  static bool in_device_root() { return getenv("OSTREL_WIFI_DEVICE_ROOT") != nullptr; }

  void SetUp() override {
    set_ostrel_wifi_log_sink(capture);
    if (kElementCreationIsFatal) allocation_faults::watch(sizeof(ConfigFile), "libprotobuf");
  }
  void TearDown() override {
    allocation_faults::watch(0, nullptr);
    set_ostrel_wifi_log_sink(nullptr);
  }

  // The config sets to sweep: in the private root they sit at the built-in
  // locations, so that every entry point reads them.
  ConfigSet write_set_at_home(bool intact) {
    const std::string dir = in_device_root() ? std::string(kOtaFirmwareDir) : scratch_.path();
    const std::string keys_dir =
        in_device_root() ? std::string(kTrustedKeysDir) : scratch_ / "keys/";
    ConfigSet set = write_set(intact ? "intact set" : "set with its last file forged", dir,
                              keys_dir, intact ? 7 : 8, intact);
    // The default copy: the same config-info file.
    if (in_device_root()) {
      std::ifstream in(set.info_path(), std::ios::binary);
      write_file(std::string(kVendorFirmwareDir) + kConfigInfoFileName,
                 std::string(std::istreambuf_iterator<char>(in), {}));
    }
    return set;
  }

  // Sweeps every entry point over set and prints the injection points of
  // each.
  void sweep(const ConfigSet& set) {
    // Warm-up: one-time initialisation inside the C++ and protobuf runtimes
    // happens here, uninjected; every later call allocates only for itself.
    for (const EntryPoint& e : kEntryPoints) {
      if (e.at_built_in_location && !in_device_root()) continue;
      g_fail_at = 0;
      e.call(set);
    }
    for (const EntryPoint& e : kEntryPoints) {
      SCOPED_TRACE(std::string(e.name) + " on the " + set.what);
      if (e.at_built_in_location && !in_device_root()) {
        printf("  %-48s not swept: no private root\n", e.name);
        continue;
      }
      g_fail_at = 0;
      g_lines.clear();
      const std::string right = e.call(set);
      const Lines reference = g_lines;
      ASSERT_EQ(right, e.right(set)) << "uninjected call";
      ASSERT_EQ(allocation_faults::watched().size() % set.names.size(), 0u)
          << "a parse that did not create one ConfigFile for each listed file";
      const std::vector<size_t> passed_over = unsurvivable_points(set);

      size_t k = 1;
      for (;; ++k) {
        if (std::find(passed_over.begin(), passed_over.end(), k) != passed_over.end()) continue;
        g_fail_at = k;
        g_lines.clear();
        const int descriptors = test_support::open_descriptor_count();
        std::string outcome;
        try {
          outcome = e.call(set);
        } catch (const std::exception& x) {
          ADD_FAILURE() << "allocation " << k << " failed: an exception left " << e.name << ": "
                        << x.what();
          break;
        }
        const std::string where = "allocation " + std::to_string(k) + " failed: ";
        bool ok = true;
        if (test_support::open_descriptor_count() != descriptors) {
          ADD_FAILURE() << where << "a descriptor stays open";
          ok = false;
        }
        if (!allocation_faults::fired()) {  // the call needs fewer than k
          EXPECT_EQ(outcome, right);
          EXPECT_EQ(g_lines, reference);
          break;
        }
        if (outcome != right && outcome != e.failure) {
          ADD_FAILURE() << where << "the answer is \"" << outcome << "\", neither the right one \""
                        << right << "\" nor the failure value \"" << e.failure << "\"";
          ok = false;
        }
        const std::string bad_lines = judge_lines(g_lines, reference, e.name, outcome == right);
        if (!bad_lines.empty()) {
          ADD_FAILURE() << where << bad_lines;
          ok = false;
        }
        if (!ok) break;
      }
      printf("  %-48s %zu injection points", e.name, k - 1);
      if (!passed_over.empty()) {
        printf(", %zu of them passed over (protobuf cannot survive those)", passed_over.size());
      }
      printf("\n");
      // LeakSanitizer reports every leak so far: only the first report names
      // the entry point that leaked.
      static bool leaked = false;
      if (__lsan_do_recoverable_leak_check != nullptr && !leaked) {
        leaked = __lsan_do_recoverable_leak_check() != 0;
        EXPECT_FALSE(leaked) << "leaks after sweeping " << e.name;
      }
    }
  }

  TempDir scratch_;
};

TEST_F(AllocationFailureTest, EveryEntryPointOnAnIntactSet) {
  printf("OpenSSL's allocations %s\n",
         allocation_faults::counts_openssl()
             ? "are counted"
             : "are NOT counted (its memory functions were set too late)");
  sweep(write_set_at_home(/*intact=*/true));
}

TEST_F(AllocationFailureTest, EveryEntryPointOnASetWithOneFileNotIntact) {
  sweep(write_set_at_home(/*intact=*/false));
  printf("OpenSSL allocations asked for in both sweeps: %zu\n",
         allocation_faults::openssl_allocations());
  // Nothing in a call goes through OpenSSL's EVP interface: its SHA
  // functions allocate nothing, and libsodium allocates nothing to verify.
  // So every injection point is the library's or protobuf's.
  if (allocation_faults::counts_openssl()) {
    EXPECT_EQ(allocation_faults::openssl_allocations(), 0u);
  }
}

}  // namespace
