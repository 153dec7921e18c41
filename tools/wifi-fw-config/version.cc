// wifi-fw-config version: the config version of one copy.

#include <cstdio>

#include "commands.h"
#include "ostrel_wifi_firmware_config.h"

namespace commands {
namespace {

constexpr char kHelp[] =
    "usage: wifi-fw-config version [--root DIR] [--default | --ota | --dir DIR | FILE]\n"
    "\n"
    "Prints the config version as an unsigned decimal, or \"none\" when no\n"
    "version is available (missing or unparsable file, or no version stored).\n"
    "\n"
    "  --default   the default copy in /vendor/firmware/ (the default)\n"
    "  --ota       the OTA copy in /data/vendor/firmware/wifi/\n"
    "  --dir DIR   the copy in DIR\n"
    "  FILE        the config-info file FILE\n"
    "  --root DIR  take the built-in directories below DIR (a device image)\n"
    "  -v, -q      more or fewer log lines on stderr\n"
    "\n"
    "Exit status: 0 version printed, 1 none, 2 bad arguments.\n";

}  // namespace

// Works in two stages: the two lambdas merely record what the arguments ask for, and one version
// is read after all of them have been seen. Conflicts are therefore judged at the end, and --root
// may come before or after the choice it applies to.
int version(const cli::Args& args) {
  enum { kDefault, kOta, kDir, kFile } which = kDefault;
  int choices = 0;
  std::string root, target;
  const auto take_flag = [&](const std::string& flag, const cli::Args& all, size_t* i) {
    if (flag == "--root") {
      root = cli::take_value(all, i);
    } else if (flag == "--default") {
      // Choices are counted, not compared, so even a repeated --ota makes two and is refused
      // below.
      which = kDefault, ++choices;
    } else if (flag == "--ota") {
      which = kOta, ++choices;
    } else if (flag == "--dir") {
      which = kDir, ++choices, target = cli::as_directory(cli::take_value(all, i));
    } else {
      // Tells read_args() that the flag is not one of this command's own.
      return false;
    }
    return true;
  };
  const auto take_operand = [&](const std::string& operand) {
    which = kFile, ++choices, target = operand;
  };
  // A false result ends the command successfully before any version is looked up.
  if (!cli::read_args(args, kHelp, take_flag, take_operand)) return cli::kYes;
  if (choices > 1) throw cli::UsageError("give one of --default, --ota, --dir DIR or FILE");
  if (!root.empty() && (which == kDir || which == kFile)) {
    throw cli::UsageError("--root goes with --default or --ota");
  }

  uint32_t found = kNoConfigVersion;
  switch (which) {
    case kDefault:
      // Without a root, the built-in copy has its own getter; with one, the joined path is read
      // like any other directory.
      found = root.empty() ? get_ostrel_default_vendor_wifi_config_version()
                           : get_ostrel_vendor_wifi_config_version(
                                 cli::below_root(root, kVendorFirmwareDir).c_str());
      break;
    case kOta:
      found = root.empty() ? get_ostrel_ota_updated_wifi_config_version()
                           : get_ostrel_vendor_wifi_config_version(
                                 cli::below_root(root, kOtaFirmwareDir).c_str());
      break;
    case kDir:
      found = get_ostrel_vendor_wifi_config_version(target.c_str());
      break;
    case kFile:
      // FILE names the config-info file itself, while the getters above that take a path are given
      // a directory.
      found = get_config_version(target);
      break;
  }
  // One sentinel stands for "no version" whichever source was read, so this single test covers all
  // four cases and must precede the printf, which would show it as a number.
  if (found == kNoConfigVersion) {
    puts("none");
    return cli::kNo;
  }
  printf("%u\n", found);
  return cli::kYes;
}

}  // namespace commands
