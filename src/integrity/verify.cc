// Checking files against their recorded SHA-1 checksum texts.

#include <optional>
#include <string>

#include "log.h"
#include "no_throw.h"
#include "ostrel_wifi_firmware_config.h"
#include "platform/strings.h"

using wifi_config::log_debug;
using wifi_config::log_error;
using wifi_config::run_without_throwing;

namespace {

// Whether a listed name has a ".." component, which could reach a file
// outside the directory being checked. Other names stay below it: a
// leading "/" only doubles the directory's own slash.
bool leaves_directory(const char* name) {
  for (const char* component = name;;) {
    const char* end = component;
    while (*end != '\0' && *end != '/') ++end;
    if (end - component == 2 && component[0] == '.' && component[1] == '.') return true;
    if (*end == '\0') return false;
    component = end + 1;
  }
}

// Each entry's path and checksum text live for that entry alone.
bool verify_entry(const char* dir, const ConfigFile& entry) {
  const char* name = entry.file_name().c_str();  // up to the first NUL byte
  const std::string path = platform::StringPrintf("%s%s", dir, name);
  bool intact;
  if (leaves_directory(name)) {
    log_error("integrity check: file name %s leaves the directory %s, not checked.", name, dir);
    intact = false;
  } else {
    intact = verify_config_file_integrity(path, entry.sha1_checksum());
  }
  if (!intact) {
    log_error("integrity check failure for file: %s, expected checksum is: %s", path.c_str(),
              entry.sha1_checksum().c_str());
  }
  return intact;
}

bool verify_config_set(const char* dir) {
  const std::optional<FirmwareConfigInfo> info =
      get_firmware_config_info(platform::StringPrintf("%s%s", dir, kConfigInfoFileName));
  if (!info || info->config_files_size() == 0) {
    log_error("integrity check: no config info file or file info is not available.");
    return false;
  }
  const int count = info->config_files_size();
  for (int i = 0; i < count; ++i) {
    if (!verify_entry(dir, info->config_files(i))) return false;
  }
  return true;
}

}  // namespace

OSTREL_WIFI_EXPORT bool verify_config_file_integrity(const std::string& path,
                                                     const std::string& expected) {
  return run_without_throwing<bool>("verify_config_file_integrity", false, [&] {
    const std::optional<std::string> actual = calc_file_sha1checksum(path);
    if (!actual) {
      log_error("failed to get sha1checksum for %s", path.c_str());
      return false;
    }
    log_debug("The checksum of file: %s is %s", path.c_str(), actual->c_str());
    // std::string equality: same length and every byte, NULs included.
    return *actual == expected;
  });
}

extern "C" OSTREL_WIFI_EXPORT bool verify_ostrel_vendor_wifi_config_integrity(const char* dir) {
  if (dir == nullptr) {
    log_error("integrity check: no directory given.");
    return false;
  }
  return run_without_throwing<bool>("verify_ostrel_vendor_wifi_config_integrity", false,
                                    [&] { return verify_config_set(dir); });
}

extern "C" OSTREL_WIFI_EXPORT bool verify_ostrel_ota_updated_wifi_config_integrity(void) {
  return verify_ostrel_vendor_wifi_config_integrity(kOtaFirmwareDir);
}
