// wifi-fw-config revert: ends the trial of the installed set by putting
// back the previous one that install kept, once that one checks by the
// device's rules.

#include <memory>
#include <string>

#include "commands.h"
#include "ostrel_wifi_firmware_config.h"
#include "set_report.h"
#include "target_options.h"

namespace wifi_fw_config {
namespace {

// Nothing to put back, or a previous set refused (exit 1), rather than a
// target that cannot be switched (exit 2).
bool refuses_the_previous_set(int reason) {
  return reason == OSTREL_WIFI_INSTALL_NO_PREVIOUS ||
         reason == OSTREL_WIFI_INSTALL_PREVIOUS_INVALID || reason == OSTREL_WIFI_INSTALL_ROLLBACK;
}

int run(const TargetOptions& options) {
  if (options.root_given->count() > 0 && options.root.empty())
    throw UsageError("--root needs a directory, not an empty string");
  const Target target = target_of(options);

  // The library hands a failed revert's line over in the report, and it
  // is said here in the tool's words; the lines of the checks show.
  ostrel_wifi::InstallReport report;
  ostrel_wifi::revert_config_set(target.root, target.dir, &report);
  if (report.reason != OSTREL_WIFI_INSTALL_OK) {
    say("cannot revert " + target.shown + ": " + report.why);
    return refuses_the_previous_set(report.reason) ? kNo : kUsage;
  }
  const uint32_t version = get_config_version(target.shown + kConfigInfoFileName);
  print(target.shown + ": config version " +
        (version == kNoConfigVersion ? std::string("none") : std::to_string(version)) +
        " put back, the set on trial removed\n");
  return kYes;
}

}  // namespace

Run revert(CLI::App& app) {
  describe(app, "revert [--to DIR | --root DIR]",
           "Ends the trial of the installed OTA copy (/data/vendor/firmware/wifi/,\n"
           "or DIR with --to) by putting back the previous set that install kept\n"
           "beside it (/data/vendor/firmware/.wifi.previous/, .<name>.previous\n"
           "beside DIR), once that one checks by the device's rules: with the\n"
           "trusted keys (/vendor/firmware/ostrel_wifi_firmware_config_keys/), or\n"
           "where there are none the integrity check, no older than the default copy\n"
           "and the floor record (TRUSTED KEYS in the manual, man wifi-fw-config).\n"
           "It is exchanged with the installed set in one atomic rename, the\n"
           "directory flushed, checked once more in place, and only then is the set\n"
           "that was on trial removed. The floor is not changed. Run it when the set\n"
           "on trial does not work; 'wifi-fw-config commit' when it does.",
           "Exit status: 0 put back, 1 there is no previous set (no trial, or one\n"
           "committed) or it does not check (it is left in place), 2 bad arguments,\n"
           "a target that cannot be switched, or another install or revert running.");
  const auto options = add_target_options(app, "revert the set in DIR instead of the OTA copy");
  return [options] { return run(*options); };
}

}  // namespace wifi_fw_config
