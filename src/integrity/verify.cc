// Checking files against their recorded SHA-1 checksum texts.

#include <optional>
#include <string>

#include "config_info/loader.h"
#include "integrity/sha1.h"
#include "log.h"
#include "no_throw.h"
#include "ostrel_wifi_firmware_config.h"
#include "platform/file_names.h"
#include "platform/strings.h"

using wifi_config::log_debug;
using wifi_config::log_error;
using wifi_config::run_without_throwing;

namespace {

// One file against its expected text; the debug line is written whenever
// the checksum was computed, before the comparison.
FileVerdict check_file(const std::string& path, const std::string& expected) {
  const std::optional<std::string> actual = wifi_config::file_sha1(path);
  if (!actual) {
    log_error("failed to get sha1checksum for %s", path.c_str());
    return FileVerdict::kUnreadable;
  }
  log_debug("The checksum of file: %s is %s", path.c_str(), actual->c_str());
  // std::string equality: same length and every byte, NULs included.
  return *actual == expected ? FileVerdict::kIntact : FileVerdict::kMismatch;
}

FileVerdict check_entry(const char* dir, const ConfigFile& entry, const std::string& path) {
  const char* name = entry.file_name().c_str();  // up to the first NUL byte
  FileVerdict verdict;
  if (platform::leaves_directory(name)) {
    log_error("integrity check: file name %s leaves the directory %s, not checked.", name, dir);
    verdict = FileVerdict::kRefused;
  } else {
    verdict = check_file(path, entry.sha1_checksum());
  }
  if (verdict != FileVerdict::kIntact) {
    log_error("integrity check failure for file: %s, expected checksum is: %s", path.c_str(),
              entry.sha1_checksum().c_str());
  }
  return verdict;
}

// The walk stops at the first entry that is not intact; the sink still
// hears of every entry after it, as not checked.
bool verify_config_set(const char* dir, const FileVerdictSink& on_file) {
  const std::optional<FirmwareConfigInfo> info =
      wifi_config::load_config_info(platform::StringPrintf("%s%s", dir, kConfigInfoFileName));
  if (!info || info->config_files_size() == 0) {
    log_error("integrity check: no config info file or file info is not available.");
    return false;
  }
  bool intact = true;
  const int count = info->config_files_size();
  for (int i = 0; i < count; ++i) {
    const ConfigFile& entry = info->config_files(i);
    const std::string path = platform::StringPrintf("%s%s", dir, entry.file_name().c_str());
    // Each entry's path lives for that entry alone.
    const FileVerdict verdict = intact ? check_entry(dir, entry, path) : FileVerdict::kNotChecked;
    if (on_file) on_file(entry, path, verdict);
    if (verdict != FileVerdict::kIntact) intact = false;
  }
  return intact;
}

}  // namespace

OSTREL_WIFI_EXPORT bool verify_config_file_integrity(const std::string& path,
                                                     const std::string& expected) {
  return run_without_throwing<bool>("verify_config_file_integrity", false, [&] {
    return check_file(path, expected) == FileVerdict::kIntact;
  });
}

OSTREL_WIFI_EXPORT bool verify_config_set_integrity(const std::string& dir,
                                                    const FileVerdictSink& on_file) {
  return run_without_throwing<bool>("verify_config_set_integrity", false,
                                    [&] { return verify_config_set(dir.c_str(), on_file); });
}

extern "C" OSTREL_WIFI_EXPORT bool verify_ostrel_vendor_wifi_config_integrity(const char* dir) {
  if (dir == nullptr) {
    log_error("integrity check: no directory given.");
    return false;
  }
  return run_without_throwing<bool>("verify_ostrel_vendor_wifi_config_integrity", false,
                                    [&] { return verify_config_set(dir, FileVerdictSink()); });
}

extern "C" OSTREL_WIFI_EXPORT bool verify_ostrel_ota_updated_wifi_config_integrity(void) {
  return run_without_throwing<bool>("verify_ostrel_ota_updated_wifi_config_integrity", false, [] {
    return verify_config_set(kOtaFirmwareDir, FileVerdictSink());
  });
}
