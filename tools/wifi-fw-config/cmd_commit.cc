// wifi-fw-config commit: raises the floor record of the installed set to
// its version, once it checks by the device's rules, so that no older set
// checks again on this device.

#include <memory>
#include <string>

#include "commands.h"
#include "common/floor_format.h"
#include "ostrel_wifi_firmware_config.h"
#include "set_report.h"
#include "target_options.h"

namespace wifi_fw_config {
namespace {

// The installed set is refused (exit 1) rather than the floor unwritable
// (exit 2).
bool refuses_the_set(int reason) {
  return reason == OSTREL_WIFI_INSTALL_ROLLBACK || reason == OSTREL_WIFI_INSTALL_CHECK_FAILED ||
         reason == OSTREL_WIFI_INSTALL_FLOOR_UNREADABLE;
}

int run(const TargetOptions& options) {
  const Target target = target_of(options);

  // The library hands a failed commit's line over in the report, and it
  // is said here in the tool's words; the lines of the check show.
  ostrel_wifi::InstallReport report;
  ostrel_wifi_floor_record committed = {};
  ostrel_wifi::commit_config_set(target.root, target.dir, &committed, &report);
  if (report.reason != OSTREL_WIFI_INSTALL_OK) {
    say("cannot commit " + target.shown + ": " + report.why);
    return refuses_the_set(report.reason) ? kNo : kUsage;
  }
  print(target.shown + ": config version " + std::to_string(committed.config_version) +
        " committed, sha256 " + committed.config_info_sha256 + " (" +
        common::floor_record_path(target.shown) + ")\n");
  return kYes;
}

}  // namespace

Run commit(CLI::App& app) {
  describe(app, "commit [--to DIR | --root DIR]",
           "Raises the device's floor to the config version of the installed OTA\n"
           "copy (/data/vendor/firmware/wifi/, or DIR with --to), once it checks by\n"
           "the device's rules: with the trusted keys\n"
           "(/vendor/firmware/ostrel_wifi_firmware_config_keys/), or where there are\n"
           "none the integrity check, no older than the default copy and the floor\n"
           "record (TRUSTED KEYS in the manual, man wifi-fw-config). The floor\n"
           "record, /data/vendor/firmware/.wifi.floor (.<name>.floor beside DIR),\n"
           "then holds that version, the SHA-256 of the set's config-info file and\n"
           "the digest of the trusted keys: from then on no set below that version\n"
           "checks on the device. It is written to a temporary file, flushed,\n"
           "renamed over the record and its directory flushed, under the lock that\n"
           "install takes; never lowered. Run it once the installed set is known to\n"
           "work: until then the previous version stays acceptable.",
           "Exit status: 0 committed, 1 the installed set does not check (or is below\n"
           "the floor, or the floor cannot be read), 2 bad arguments, a record that\n"
           "cannot be written, or another install or commit running.");
  const auto options = add_target_options(app, "commit the set in DIR instead of the OTA copy");
  return [options] { return run(*options); };
}

}  // namespace wifi_fw_config
