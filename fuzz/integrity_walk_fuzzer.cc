// Arbitrary bytes as the config-info file of a directory that holds a few
// real files, through the integrity check: fuzzed names and checksums reach
// the walk.

#include <sys/stat.h>
#include <unistd.h>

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
    fuzz::write_bytes(dir + f.name, reinterpret_cast<const uint8_t*>(content.data()),
                      content.size());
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

  // The same check opens the set, whose one memory file of the listed
  // files grows as they are read: each file's bytes at its range.
  ostrel_wifi_config_set* opened =
      open_ostrel_vendor_wifi_config_set_unsigned(dir.c_str(), nullptr);
  if ((opened != nullptr) != intact) abort();
  size_t end = 0;
  for (size_t i = 0; i < ostrel_wifi_config_set_file_count(opened); ++i) {
    size_t size = 0, offset = 0;
    const void* data = ostrel_wifi_config_set_file_data(opened, i, &size);
    if (data == nullptr || !ostrel_wifi_config_set_file_range(opened, i, &offset, &size) ||
        offset != end) {
      abort();
    }
    std::string in_place(size, '\0');
    if (pread(ostrel_wifi_config_set_files_fd(opened), in_place.data(), size,
              static_cast<off_t>(offset)) != static_cast<ssize_t>(size) ||
        in_place != std::string(static_cast<const char*>(data), size)) {
      abort();
    }
    end += size;
  }
  close_ostrel_wifi_config_set(opened);

  // An intact verdict needs a non-empty list of names that stay below the
  // directory, each with a 40-character checksum.
  if (intact) {
    const std::optional<FirmwareConfigInfo> info =
        get_firmware_config_info(dir + kConfigInfoFileName);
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
