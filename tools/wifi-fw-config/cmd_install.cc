// wifi-fw-config install: puts a config set that checks in place of the
// installed one, so that readers find the old set or the whole new one,
// after any crash. The bytes written are those of the library's snapshot,
// the bytes that the check read; the source is never read again.

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "commands.h"
#include "common/floor_format.h"
#include "json.h"
#include "layers.h"
#include "ostrel_wifi_firmware_config.h"
#include "platform/durable_directory.h"
#include "set_report.h"
#include "text.h"

namespace wifi_fw_config {
namespace {

struct Options {
  std::string to, root, src;
  KeyOptions key_options;
  bool dry_run = false, json = false, commit = false;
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
  if (to && options.to.empty()) throw UsageError("--to needs a directory, not an empty string");
  if (options.src.empty()) throw UsageError("give the directory SRC of the set to install");
  Plan plan;
  plan.src = as_directory(options.src);
  plan.target = to     ? as_directory(options.to)
                : root ? below_root(options.root, kOtaFirmwareDir)
                       : kOtaFirmwareDir;
  plan.root = root ? options.root : std::string();
  plan.target_dir = to ? plan.target : std::string(kOtaFirmwareDir);
  plan.rules = rules_of(options.key_options);
  // The device's directories, of the image below --root: resolved there by
  // the library, never out of it.
  plan.rules.root = plan.root;
  if (plan.rules.keys_dir.empty()) {
    // The device's own keys where it has them; without them (and only
    // where they do not exist), the integrity check.
    plan.rules.keys_dir = kTrustedKeysDir;
    plan.rules.keys_in_root = root;
    plan.rules.keys_optional = true;
  }
  plan.rules.floor_dir = kVendorFirmwareDir;
  plan.rules.floor_record = common::floor_record_path(plan.target_dir);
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

Json json_names(const std::vector<std::string>& names) {
  Json json = Json::array();
  for (const std::string& name : names) json.push_back(json_file_name(name));
  return json;
}

// The one JSON document of what was done, or would be done.
void print_account(const Plan& plan, const Options& options, const ostrel_wifi::CheckReport& check,
                   const ostrel_wifi::InstallReport& report, const std::string& why) {
  const int reason = check.reason != OSTREL_WIFI_CHECK_OK ? check.reason : report.reason;
  const char* name = ostrel_wifi_reason_name(reason);
  Json document = Json::object();
  document["format_version"] = kJsonFormatVersion;
  document["src"] = as_utf8(plan.src);
  document["target"] = as_utf8(plan.target);
  document["dry_run"] = options.dry_run;
  document["installed"] = reason == OSTREL_WIFI_CHECK_OK && !options.dry_run;
  document["reason"] = name != nullptr ? Json(name) : Json(reason);
  document["why"] = why.empty() ? Json(nullptr) : Json(as_utf8(why));
  document["from_version"] = json_config_version(report.from_version);
  document["to_version"] = json_config_version(report.to_version);
  document["added"] = json_names(report.added);
  document["changed"] = json_names(report.changed);
  document["removed"] = json_names(report.removed);
  print_json(document);
}

std::string shown(uint32_t version) {
  return version == kNoConfigVersion ? std::string("none") : std::to_string(version);
}

// What a dry run would do, in text.
void print_plan(const Plan& plan, const ostrel_wifi::InstallReport& report) {
  print(plan.target + ": would install config version " + shown(report.to_version) +
        ", the set there now has " + shown(report.from_version) + "\n");
  const std::pair<const char*, const std::vector<std::string>*> kinds[] = {
      {"add", &report.added}, {"change", &report.changed}, {"remove", &report.removed}};
  for (const auto& [verb, names] : kinds) {
    for (const std::string& name : *names) {
      print("  " + std::string(verb) + " " + printable(name) + "\n");
    }
  }
}

// install --commit: the set just installed committed at once, as
// 'wifi-fw-config commit' does; one that cannot be stays on trial.
int commit_installed(const Plan& plan) {
  ostrel_wifi::InstallReport report;
  ostrel_wifi_floor_record committed = {};
  ostrel_wifi::commit_config_set(plan.root, plan.target_dir, &committed, &report);
  if (report.reason != OSTREL_WIFI_INSTALL_OK) {
    say("installed, but cannot commit " + plan.target + ": " + report.why + "; it stays on trial");
    return report.reason == OSTREL_WIFI_INSTALL_FLOOR_UNWRITABLE ||
                   report.reason == OSTREL_WIFI_INSTALL_BUSY
               ? kUsage
               : kNo;
  }
  print(plan.target + ": config version " + std::to_string(committed.config_version) +
        " committed\n");
  return kYes;
}

int run(const Options& options) {
  const Plan plan = plan_of(options);
  ostrel_wifi::CheckReport check;
  ostrel_wifi::InstallReport report;
  const auto unwritable = [&](const std::string& why) {
    if (options.json) print_account(plan, options, check, report, why);
    say("cannot install into " + plan.target + ": " + why);
    return kUsage;
  };
  const auto refused = [&](const std::string& why) {
    if (options.json) print_account(plan, options, check, report, why);
    say(plan.src + " not installed: " + why);
    return kNo;
  };
  // Below a root the library tells the overlap by identity; a path joined
  // to the root could lead out of it.
  if (plan.root.empty() && same_directory(plan.src, plan.target)) {
    report.reason = OSTREL_WIFI_INSTALL_OVERLAP;
    return unwritable("it is SRC itself");
  }

  const ostrel_wifi::ConfigSet set =
      ostrel_wifi::open_config_set(plan.src, plan.rules, nullptr, &check);
  show_library_error(check.message);
  const char* which = check.authenticity ? "the authenticity check" : "the integrity check";
  if (!set) return refused(std::string(which) + " refused it");

  // The library hands a failed install's line over in the report, and it
  // is said here in the tool's words, as one line; the lines of the check
  // of the installed copy show.
  ostrel_wifi::install_config_set(set, plan.root, plan.target_dir,
                                  options.dry_run ? OSTREL_WIFI_INSTALL_DRY_RUN : 0, &report);
  if (refuses_the_set(report.reason)) return refused(report.why);
  if (report.reason != OSTREL_WIFI_INSTALL_OK) return unwritable(report.why);
  if (options.json) {
    print_account(plan, options, check, report, "");
  } else if (options.dry_run) {
    print_plan(plan, report);
  } else {
    print(plan.target + ": config version " + std::to_string(set.version()) + " installed, " +
          (check.authenticity ? "authentic, signed by " + signing_keys(check.signature)
                              : std::string("intact (no trusted keys: integrity check only)")) +
          "\n");
  }
  return options.commit && !options.dry_run ? commit_installed(plan) : kYes;
}

}  // namespace

Run install(CLI::App& app) {
  describe(app,
           "install [--dry-run [--json] | --commit] [--keys KEYS] [--min-version N]"
           " [--to DIR | --root DIR] SRC",
           "Installs the config set in SRC as the OTA copy\n"
           "(/data/vendor/firmware/wifi/, or DIR with --to), once it checks: with\n"
           "--keys, the authenticity check with the public keys KEYS/*.pem; without,\n"
           "that with the device's trusted keys\n"
           "(/vendor/firmware/ostrel_wifi_firmware_config_keys/), or where there are\n"
           "none the integrity check (the rules: TRUSTED KEYS in the manual, man\n"
           "wifi-fw-config). Its config version must be at least N, the default\n"
           "copy's, the floor record's beside the target where it binds, and that of\n"
           "the set installed now where that one checks (an equal version repairs).\n"
           "The bytes checked are written into a new directory beside the target,\n"
           "flushed to storage, and exchanged with the target in one atomic rename,\n"
           "so that readers find the old set or the whole new one, also after a\n"
           "crash; the installed copy is checked once more before the old one is\n"
           "kept beside it as the previous set\n"
           "(/data/vendor/firmware/.wifi.previous/): the new set is on trial until\n"
           "'wifi-fw-config commit' or 'wifi-fw-config revert'; during a trial the\n"
           "set on trial is replaced. --commit commits it at once (exit 1 or 2 as\n"
           "commit's, the set installed, where it cannot). A second install at the\n"
           "same time is refused. With --root, the target, the keys and the default\n"
           "copy are the image's, resolved in it: no link leads out of it. --dry-run\n"
           "runs every check and refusal and says what the install would add, change\n"
           "and remove, changing nothing. --json prints one object:\n"
           "  {\"format_version\": 3, \"src\": \"...\", \"target\": \"...\",\n"
           "   \"dry_run\": false, \"installed\": true, \"reason\": \"ok\",\n"
           "   \"why\": null, \"from_version\": N or null, \"to_version\": N,\n"
           "   \"added\": [{\"file_name\": \"...\", \"file_name_base64\": \"...\"}, ...],\n"
           "   \"changed\": [...], \"removed\": [...]}\n"
           "where reason names why it was not done (\"install_rollback\"...).",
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
                                       "take the built-in directories below DIR, a device image"
                                       " (links stay in it)")
                            ->type_name("DIR")
                            ->excludes(to);
  app.add_flag("--dry-run", options->dry_run,
               "check and refuse as the install would, say what it would change, change nothing");
  app.add_flag("--json", options->json, "print one JSON object of what was done, or would be");
  app.add_flag("--commit", options->commit,
               "commit the set once installed, as 'wifi-fw-config commit' does: no trial")
      ->excludes("--dry-run")
      ->excludes("--json");
  return [options] { return run(*options); };
}

}  // namespace wifi_fw_config
