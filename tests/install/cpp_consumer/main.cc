// An outside C++ program built against the installed library through
// find_package: loads a config set and checks it.
#include <cstdio>
#include <string>

#include <ostrel_wifi_firmware_config.h>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string dir = argv[1];
  const std::optional<FirmwareConfigInfo> info =
      get_firmware_config_info(dir + kConfigInfoFileName);
  if (!info) return 1;
  const bool intact = verify_ostrel_vendor_wifi_config_integrity(dir.c_str());
  printf("version %u, %d files, %s\n", info->config_version(), info->config_files_size(),
         intact ? "intact" : "not intact");
  return intact ? 0 : 1;
}
