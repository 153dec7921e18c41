// wifi-fw-config install: puts a config set that checks in place of the
// installed one, so that readers find the old set or the whole new one,
// after any crash. The bytes written are those of the library's snapshot,
// the bytes that the check read; the source is never read again.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands.h"
#include "layers.h"
#include "ostrel_wifi_firmware_config.h"
#include "platform/durable_directory.h"
#include "set_report.h"

namespace wifi_fw_config {
namespace {

struct Options {
  std::string to, root, src;
  KeyOptions key_options;
  const CLI::Option *to_given, *root_given;
};

// Where to install, which check, and with which floors.
struct Plan {
  std::string src, target;
  std::string root, target_dir;  // as the library takes the target
  ostrel_wifi::SetRules rules;
};

Plan plan_of(const Options& options) {
  const bool to = options.to_given->count() > 0, root = options.root_given->count() > 0;
  if (to && options.to.empty())
    throw UsageError("--to needs a directory, not an empty string");
  if (options.src.empty()) throw UsageError("give the directory SRC of the set to install");
  const auto built_in = [&](const char* dir) {
    return root ? below_root(options.root, dir) : std::string(dir);
  };
  Plan plan;
  plan.src = as_directory(options.src);
  plan.target = to ? as_directory(options.to) : built_in(kOtaFirmwareDir);
  plan.root = root ? options.root : std::string();
  plan.target_dir = to ? plan.target : std::string(kOtaFirmwareDir);
  plan.rules = rules_of(options.key_options);
  if (plan.rules.keys_dir.empty()) {
    // The device's own keys where it has them; without them (and only
    // where they do not exist), the integrity check.
    plan.rules.keys_dir = built_in(kTrustedKeysDir);
    plan.rules.keys_optional = true;
  }
  plan.rules.floor_dir = built_in(kVendorFirmwareDir);
  return plan;
}

// Whether the paths a and b name the same directory (links followed).
bool same_directory(const std::string& a, const std::string& b) {
  platform::FileId ia, ib;
  return platform::directory_id(a.c_str(), &ia) && platform::directory_id(b.c_str(), &ib) &&
         ia == ib;
}

// The set is refused (exit 1) rather than the target unwritable (exit 2).
bool refuses_the_set(int reason) {
  return reason == OSTREL_WIFI_INSTALL_ROLLBACK || reason == OSTREL_WIFI_INSTALL_CHECK_FAILED;
}

int run(const Options& options) {
  const Plan plan = plan_of(options);
  const auto unwritable = [&](const std::string& why) {
    say("cannot install into " + plan.target + ": " + why);
    return kUsage;
  };
  const auto refused = [&](const std::string& why) {
    say(plan.src + " not installed: " + why);
    return kNo;
  };
  if (same_directory(plan.src, plan.target)) return unwritable("it is SRC itself");

  ostrel_wifi::CheckReport checked;
  const ostrel_wifi::ConfigSet set =
      ostrel_wifi::open_config_set(plan.src, plan.rules, nullptr, &checked);
  const char* check = checked.authenticity ? "the authenticity check" : "the integrity check";
  if (!set) return refused(std::string(check) + " refused it");

  // The library's line of a failed install is said here in the tool's
  // words, as one line; the lines of the check of the installed copy show.
  ostrel_wifi::InstallReport report;
  withhold_library_lines_starting_with("install");
  ostrel_wifi::install_config_set(set, plan.root, plan.target_dir, 0, &report);
  withhold_library_lines_starting_with("");
  if (refuses_the_set(report.reason)) return refused(report.why);
  if (report.reason != OSTREL_WIFI_INSTALL_OK) return unwritable(report.why);
  print(plan.target + ": config version " + std::to_string(set.version()) + " installed, " +
             (checked.authenticity
                  ? "authentic, signed by key " + checked.signature.key_id
                  : std::string("intact (no trusted keys: integrity check only)")) +
             "\n");
  return kYes;
}

}  // namespace

Run install(CLI::App& app) {
  describe(app, "install [--keys KEYS] [--min-version N] [--to DIR | --root DIR] SRC",
                "Installs the config set in SRC as the OTA copy\n"
                "(/data/vendor/firmware/wifi/, or DIR with --to), once it checks: with\n"
                "--keys, the authenticity check with the public keys KEYS/*.pem;\n"
                "without, that with the device's trusted keys\n"
                "(/vendor/firmware/ostrel_wifi_firmware_config_keys/), or where there\n"
                "are none the integrity check. Its config version must be at least N,\n"
                "the default copy's, and that of the set installed now where that one\n"
                "checks (an equal version repairs). The bytes checked are written into\n"
                "a new directory beside the target, flushed to storage, and exchanged\n"
                "with the target in one atomic rename, so that readers find the old\n"
                "set or the whole new one, also after a crash; the installed copy is\n"
                "checked once more before the old one is removed. A second install at\n"
                "the same time is refused.",
                "Exit status: 0 installed, 1 the set is refused (it does not check, or is\n"
                "a rollback), 2 bad arguments, a target that cannot be written, or\n"
                "another install running.");
  auto options = std::make_shared<Options>();
  app.add_option("SRC", options->src, "the directory of the config set to install");
  add_key_options(app, &options->key_options, "the oldest config version accepted (default 0)");
  CLI::Option* to =
      app.add_option("--to", options->to, "install into DIR instead of the OTA copy's directory")
          ->type_name("DIR");
  options->to_given = to;
  options->root_given = app.add_option("--root", options->root,
                                       "take the built-in directories below DIR (a device image)")
                            ->type_name("DIR")
                            ->excludes(to);
  return [options] { return run(*options); };
}

}  // namespace wifi_fw_config
