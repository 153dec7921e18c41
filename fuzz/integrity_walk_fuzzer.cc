// Arbitrary bytes as the config-info file of a directory that holds a few
// real files, through the integrity check: fuzzed names and checksums reach
// the walk.

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_files.h"
#include "ostrel_wifi_firmware_config.h"

namespace {

// The real files; the seeds list them with these checksums.
void make_files(const std::string& dir) {
  mkdir((dir + "sub").c_str(), 0700);
  const struct {
    const char* name;
    const char* content;
  } files[] = {{"a.bin", "alpha\n"}, {"sub/b.bin", "beta\n"}, {"empty.bin", ""}};
  for (const auto& f : files) {
    const std::string content = f.content;
    fuzz::write_bytes(dir + f.name, reinterpret_cast<const uint8_t*>(content.data()), content.size());
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::silence_log();
  make_files(fuzz::scratch_dir());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& dir = fuzz::scratch_dir();
  fuzz::write_bytes(dir + kConfigInfoFileName, data, size);

  const bool intact = verify_ostrel_vendor_wifi_config_integrity(dir.c_str());

  // An intact verdict needs a non-empty list of names that stay below the
  // directory, each with a 40-character checksum.
  if (intact) {
    const std::optional<FirmwareConfigInfo> info = get_firmware_config_info(dir + kConfigInfoFileName);
    if (!info || info->config_files_size() == 0) abort();
    for (const ConfigFile& file : info->config_files()) {
      if (file.sha1_checksum().size() != 40) abort();
      const std::string name = file.file_name().c_str();
      if (name == ".." || name.rfind("../", 0) == 0 || name.find("/../") != std::string::npos ||
          (name.size() >= 3 && name.compare(name.size() - 3, 3, "/..") == 0)) {
        abort();
      }
    }
  }
  return 0;
}
