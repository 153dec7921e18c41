// wifi-fw-config install: puts a config set that checks in place of the
// installed one, so that readers find the old set or the whole new one,
// after any crash. The bytes written are those of the library's snapshot,
// the bytes that the check read; the source is never read again.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands.h"
#include "installer.h"
#include "ostrel_wifi_firmware_config.h"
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

void discard_line(int, const char*, const char*) {}

// The version of the set installed in target where it checks by rules,
// which always name a floor: a set that checks carries a version. Checked
// quietly: a set that does not check only sets no floor.
std::optional<uint32_t> installed_version(const std::string& target,
                                          const ostrel_wifi::SetRules& rules) {
  set_ostrel_wifi_log_sink(discard_line);
  const ostrel_wifi::ConfigSet installed =
      ostrel_wifi::open_config_set(target, rules, nullptr, nullptr);
  install_log_filter();
  if (!installed) return std::nullopt;
  return installed.version();
}

// Why set must not replace the set installed in target, or an empty string.
std::string rollback(const ostrel_wifi::ConfigSet& set, const std::string& target,
                     const ostrel_wifi::SetRules& rules) {
  const std::optional<uint32_t> installed = installed_version(target, rules);
  if (!installed || set.version() >= *installed) return std::string();
  return "its config version " + std::to_string(set.version()) + " is below " +
         std::to_string(*installed) + ", that of the set installed in " + target;
}

// The files of the snapshot, as they are written.
std::vector<File> files_of(const ostrel_wifi::ConfigSet& set) {
  std::vector<File> files = {{kConfigInfoFileName, set.config_info_fd()}};
  if (set.signature_fd() != -1) {
    files.push_back({std::string(kConfigInfoFileName) + ".sig", set.signature_fd()});
  }
  for (size_t i = 0; i < set.file_count(); ++i) files.push_back({set.file_name(i), set.file_fd(i)});
  return files;
}

// The installed directory checks by the same rules and holds the very
// config-info file that was checked.
bool installed_checks(const Plan& plan, const ostrel_wifi::CheckReport& checked) {
  ostrel_wifi::CheckReport report;
  const ostrel_wifi::ConfigSet installed =
      ostrel_wifi::open_config_set(plan.target, plan.rules, nullptr, &report);
  return installed && report.config_info_sha256 == checked.config_info_sha256;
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

  Installation installation(plan.target);
  if (const std::string why = installation.begin(); !why.empty()) return unwritable(why);
  if (const std::string why = rollback(set, plan.target, plan.rules); !why.empty()) {
    return refused(why + ": refused as a rollback");
  }
  if (const std::string why = installation.write(files_of(set)); !why.empty())
    return unwritable(why);
  if (const std::string why = installation.switch_in(); !why.empty()) return unwritable(why);
  if (!installed_checks(plan, checked)) {
    if (const std::string why = installation.switch_back(); !why.empty()) {
      return unwritable("the installed copy does not check, and " + why);
    }
    return refused("the installed copy in " + plan.target +
                   " does not check; the set installed before is back");
  }
  // The new set is in place: a previous set that cannot be removed now is
  // a leftover, which the next install removes.
  if (const std::string why = installation.remove_previous(); !why.empty()) {
    say(why + "; the next install removes it");
  }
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
