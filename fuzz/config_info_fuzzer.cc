// Arbitrary bytes as a config-info file, through the loader and the
// version query.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz_files.h"
#include "ostrel_wifi_firmware_config.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::silence_log();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = fuzz::scratch_dir() + kConfigInfoFileName;
  fuzz::write_bytes(path, data, size);

  const std::optional<FirmwareConfigInfo> info = get_firmware_config_info(path);
  const uint32_t version = get_config_version(path);
  const uint32_t in_dir = get_ostrel_vendor_wifi_config_version(fuzz::scratch_dir().c_str());

  // The three readings of the same bytes must agree.
  const uint32_t expected =
      info && info->has_config_version() ? info->config_version() : kNoConfigVersion;
  if (version != expected || in_dir != expected) abort();
  if (info) {
    size_t total = 0;
    for (const ConfigFile& file : info->config_files()) {
      total += file.file_name().size() + file.sha1_checksum().size();
    }
    if (total > size) abort();
  }
  return 0;
}
