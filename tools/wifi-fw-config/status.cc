// wifi-fw-config status: both versions and the OTA verdict at a glance.

#include <cstdio>
#include <string>

#include "commands.h"
#include "ostrel_wifi_firmware_config.h"

namespace commands {
namespace {

constexpr char kHelp[] =
    "usage: wifi-fw-config status [--root DIR]\n"
    "\n"
    "Shows the config version of the default copy (/vendor/firmware/), that\n"
    "of the OTA copy (/data/vendor/firmware/wifi/), and whether every file\n"
    "that the OTA copy lists is intact.\n"
    "\n"
    "  --root DIR  take the built-in directories below DIR (a device image)\n"
    "  -v, -q      more or fewer log lines on stderr\n"
    "\n"
    "Exit status: 0 the OTA copy verifies, 1 it does not, 2 bad arguments.\n";

std::string shown(uint32_t version) {
  return version == kNoConfigVersion ? "none" : std::to_string(version);
}

}  // namespace

int status(const cli::Args& args) {
  std::string root;
  const auto take_flag = [&](const std::string& flag, const cli::Args& all, size_t* i) {
    if (flag != "--root") return false;
    root = cli::take_value(all, i);
    return true;
  };
  if (!cli::read_args(args, kHelp, take_flag, nullptr)) return cli::kYes;

  const std::string vendor_dir = cli::below_root(root, kVendorFirmwareDir);
  const std::string ota_dir = cli::below_root(root, kOtaFirmwareDir);
  const uint32_t vendor_version = get_ostrel_vendor_wifi_config_version(vendor_dir.c_str());
  const uint32_t ota_version = get_ostrel_vendor_wifi_config_version(ota_dir.c_str());
  const bool intact = verify_ostrel_vendor_wifi_config_integrity(ota_dir.c_str());

  printf("default config version  %s  (%s)\n", shown(vendor_version).c_str(), vendor_dir.c_str());
  printf("OTA config version      %s  (%s)\n", shown(ota_version).c_str(), ota_dir.c_str());
  printf("OTA config files        %s\n", intact ? "intact" : "NOT intact");
  return intact ? cli::kYes : cli::kNo;
}

}  // namespace commands
