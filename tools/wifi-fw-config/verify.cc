// wifi-fw-config verify: the integrity check of a config set or one file.

#include <cstdio>

#include "commands.h"
#include "ostrel_wifi_firmware_config.h"

namespace commands {
namespace {

constexpr char kHelp[] =
    "usage: wifi-fw-config verify [--root DIR] [--ota | --dir DIR]\n"
    "       wifi-fw-config verify FILE CHECKSUM\n"
    "\n"
    "Checks every file that a config-info file lists against the SHA-1\n"
    "recorded for it, in list order, stopping at the first that fails; or\n"
    "one FILE against a CHECKSUM of 40 lowercase hexadecimal characters.\n"
    "The log lines on stderr name the file that failed.\n"
    "\n"
    "  --ota       the OTA copy in /data/vendor/firmware/wifi/ (the default)\n"
    "  --dir DIR   the config-info file in DIR, listed files read below DIR\n"
    "  --root DIR  take the built-in directories below DIR (a device image)\n"
    "  -v          also show each computed checksum\n"
    "  -q          no log lines, only the verdict\n"
    "\n"
    "Exit status: 0 intact, 1 not intact or nothing to check, 2 bad arguments.\n";

}  // namespace

int verify(const cli::Args& args) {
  std::string root, dir;
  bool ota = false;
  cli::Args positional;
  const auto take_flag = [&](const std::string& flag, const cli::Args& all, size_t* i) {
    if (flag == "--root") {
      root = cli::take_value(all, i);
    } else if (flag == "--ota") {
      ota = true;
    } else if (flag == "--dir") {
      dir = cli::as_directory(cli::take_value(all, i));
    } else {
      return false;
    }
    return true;
  };
  const auto take_operand = [&](const std::string& operand) { positional.push_back(operand); };
  if (!cli::read_args(args, kHelp, take_flag, take_operand)) return cli::kYes;

  std::string subject;
  bool intact;
  if (!positional.empty()) {
    if (positional.size() != 2) throw cli::UsageError("give FILE and CHECKSUM");
    if (ota || !dir.empty() || !root.empty()) {
      throw cli::UsageError("FILE CHECKSUM goes without --ota, --dir or --root");
    }
    subject = positional[0];
    intact = verify_config_file_integrity(positional[0], positional[1]);
  } else {
    if (ota && !dir.empty()) throw cli::UsageError("give one of --ota or --dir DIR");
    if (!root.empty() && !dir.empty()) throw cli::UsageError("--root goes with --ota");
    if (dir.empty() && root.empty()) {
      subject = kOtaFirmwareDir;
      intact = verify_ostrel_ota_updated_wifi_config_integrity();
    } else {
      subject = dir.empty() ? cli::below_root(root, kOtaFirmwareDir) : dir;
      intact = verify_ostrel_vendor_wifi_config_integrity(subject.c_str());
    }
  }
  printf("%s: %s\n", subject.c_str(), intact ? "intact" : "NOT intact");
  return intact ? cli::kYes : cli::kNo;
}

}  // namespace commands
