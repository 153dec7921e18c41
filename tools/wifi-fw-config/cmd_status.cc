// wifi-fw-config status: both versions and the OTA verdict at a glance.

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "commands.h"
#include "common/file_digests.h"
#include "common/floor_format.h"
#include "common/previous_set.h"
#include "common/small_files.h"
#include "json.h"
#include "layers.h"
#include "ostrel_wifi_firmware_config.h"
#include "platform/root.h"
#include "set_report.h"
#include "text.h"

namespace wifi_fw_config {
namespace {

// Builds the status subcommand, which sets the OTA copy beside what it is measured against. run()
// has the OTA set checked first, and the rest hangs on that one report: the floor record is shown
// from it, and so is the default copy unless the check ended too early to read it, when
// read_default_copy() reads it here. read_trial() then looks for a previous set kept by an
// install. The results go out either as aligned text lines or as one JSON object, and the exit
// status follows the OTA check's answer alone.
struct Options {
  std::string root;
  bool json = false;
  // Owned by the CLI app. Its count() has a meaning once parsing is done, and tells a --root that
  // was given from one that was not.
  const CLI::Option* root_given;
};

// The default copy as shown beside the OTA set, from one read: the
// check's own where it read the copy for its floor (with trusted keys),
// otherwise the tool's, by the reader the library reads it with.
struct DefaultCopy {
  // Ends in a slash, because file names are appended to it directly.
  std::string dir;
  // Keeps kNoConfigVersion in three cases: the file cannot be read, does not parse, or parses
  // without a version.
  uint32_t config_version = kNoConfigVersion;
  // Set as soon as the bytes are read, so a digest without a version means that the file is there
  // but gave no version.
  std::string config_info_sha256;  // 32 bytes; empty when it cannot be read
};

// Reads the default copy, below root where one is given (resolved as the
// library resolves the image's directories), saying why when it cannot be
// used. dir names it in lines.
DefaultCopy read_default_copy(const std::optional<std::string>& root, const std::string& dir) {
  DefaultCopy copy;
  copy.dir = dir;
  const std::string path = dir + kConfigInfoFileName;
  // Declared before vendor, which is given a pointer to it, so that it is destroyed after vendor.
  std::optional<platform::HeldDirectory> held_root;
  if (root) held_root.emplace(nullptr, *root);
  const platform::HeldDirectory vendor(held_root ? &*held_root : nullptr, kVendorFirmwareDir);
  std::string bytes;
  // One message below serves two failures. A failed open keeps its code in vendor, so the code is
  // copied to errno, where strerror() looks for it; a failed read is reported from errno as it
  // stands.
  if (vendor.fd() == -1) errno = vendor.error();
  if (vendor.fd() == -1 ||
      !common::read_config_info_file(vendor.fd(), kConfigInfoFileName, &bytes)) {
    say(path + ": cannot be read: " + strerror(errno));
    return copy;
  }
  // Taken before parsing, so that a file that is no config-info file still shows which bytes it
  // holds.
  copy.config_info_sha256 = common::sha256_of(bytes);
  FirmwareConfigInfo info;
  if (!info.ParseFromString(bytes)) {
    say(path + ": not a config-info file");
  } else if (info.has_config_version()) {
    copy.config_version = info.config_version();
  }
  return copy;
}

// The previous set that an install kept beside the OTA set while that one
// is on trial, as read from its config-info file (it is not checked: only
// a revert checks it).
struct Trial {
  // True once the previous set's directory opens, whatever state its files are in.
  bool pending = false;
  // Its dir is filled in even when no trial is pending; version and digest then keep their
  // defaults.
  DefaultCopy previous;
};

// Whether a trial is pending beside the OTA set, below root where one is
// given (resolved as the library resolves the image's directories).
Trial read_trial(const std::optional<std::string>& root) {
  Trial trial;
  // Two forms of one path: in_root is what gets opened, relative to the held root, while
  // previous.dir is the name shown to the user. Opening the shown name instead would bypass the
  // held root, and links could then lead out of the image.
  const std::string in_root = common::previous_set_dir(kOtaFirmwareDir);
  trial.previous.dir = root ? below_root(*root, in_root.c_str()) : in_root;
  std::optional<platform::HeldDirectory> held_root;
  if (root) held_root.emplace(nullptr, *root);
  const platform::HeldDirectory previous(held_root ? &*held_root : nullptr, in_root);
  if (previous.fd() == -1) {
    // ENOENT is the ordinary case of no trial and passes silently. Another error also leaves
    // pending false, but is said, since a trial may exist that could not be seen.
    if (previous.error() != ENOENT) {
      say(trial.previous.dir + ": cannot be opened: " + strerror(previous.error()));
    }
    return trial;
  }
  // Set before the config-info file is read: a previous set with an unreadable file is still a
  // pending trial, shown with version "none".
  trial.pending = true;
  const std::string path = trial.previous.dir + kConfigInfoFileName;
  std::string bytes;
  FirmwareConfigInfo info;
  // The second branch stores the digest in its init-statement, so it is kept whether or not the
  // bytes then parse. The last branch is reached only after a successful parse; a file without a
  // version gets no message.
  if (!common::read_config_info_file(previous.fd(), kConfigInfoFileName, &bytes)) {
    say(path + ": cannot be read: " + strerror(errno));
  } else if (trial.previous.config_info_sha256 = common::sha256_of(bytes);
             !info.ParseFromString(bytes)) {
    say(path + ": not a config-info file");
  } else if (info.has_config_version()) {
    trial.previous.config_version = info.config_version();
  }
  return trial;
}

std::string shown(uint32_t version) {
  return version == kNoConfigVersion ? "none" : std::to_string(version);
}

// Serves both the default copy and a trial's previous set. The directory goes through as_utf8()
// because a path may hold bytes that are not UTF-8, which JSON text must be.
Json json_default_copy(const DefaultCopy& copy) {
  Json json = Json::object();
  json["dir"] = as_utf8(copy.dir);
  json["config_version"] = json_config_version(copy.config_version);
  json["config_info_sha256"] = json_sha256(copy.config_info_sha256);
  return json;
}

// The floor record as the check read it.
std::string shown_floor_record(const ostrel_wifi::CheckReport& report) {
  // States without a case here fall through to "none". run() calls this for FOUND and FAILED only.
  switch (report.floor_record_state) {
    case OSTREL_WIFI_FLOOR_FOUND: {
      // The record's digest is already text and is joined as it is, unlike the raw 32 bytes that
      // DefaultCopy holds.
      const std::string version = std::to_string(report.floor_record.config_version) + ", sha256 " +
                                  report.floor_record.config_info_sha256;
      if (report.floor_record_binds) return version;
      // Before the keys were read, whether it binds is not known.
      if (report.authenticity && report.keys_digest.empty()) return version + ", keys not compared";
      return version + ", committed under other trusted keys: sets no floor";
    }
    case OSTREL_WIFI_FLOOR_FAILED: return "cannot be read";
  }
  return "none";
}

Json json_floor_record(const std::string& path, const ostrel_wifi::CheckReport& report) {
  Json json = Json::object();
  json["path"] = as_utf8(path);
  const bool found = report.floor_record_state == OSTREL_WIFI_FLOOR_FOUND;
  // The default case covers a check that ended before it came to the record, which is kept apart
  // from a record looked for and absent.
  switch (report.floor_record_state) {
    case OSTREL_WIFI_FLOOR_FOUND: json["state"] = "found"; break;
    case OSTREL_WIFI_FLOOR_ABSENT: json["state"] = "absent"; break;
    case OSTREL_WIFI_FLOOR_FAILED: json["state"] = "unreadable"; break;
    default: json["state"] = "not_read";
  }
  // The members are present in every state, null unless a record was found, so a reader need not
  // test for them. Both arms are wrapped in Json because the conditional needs one common type.
  json["config_version"] = found ? Json(report.floor_record.config_version) : Json(nullptr);
  json["config_info_sha256"] = found ? Json(report.floor_record.config_info_sha256) : Json(nullptr);
  json["keys_digest"] = found ? Json(report.floor_record.keys_digest) : Json(nullptr);
  json["binds"] = report.floor_record_binds;
  return json;
}

// Without a trial, previous is null, although read_trial() has filled in its directory.
Json json_trial(const Trial& trial) {
  Json json = Json::object();
  json["pending"] = trial.pending;
  json["previous"] = trial.pending ? json_default_copy(trial.previous) : Json();
  return json;
}

int run(const Options& options) {
  const bool below = options.root_given->count() > 0;
  const std::optional<std::string> root = below ? std::optional(options.root) : std::nullopt;
  // Comes first because the default copy, the floor record and the exit status below are taken
  // from this report.
  const Opened ota = open_checked_ota(root);
  const bool authenticity = ota.report.authenticity;
  const std::string vendor_dir =
      below ? below_root(options.root, kVendorFirmwareDir) : kVendorFirmwareDir;
  // The device's rules read the default copy first, with or without keys;
  // only a keys directory that cannot be looked at ends the check before.
  const bool floor_read = authenticity || ota.report.reason != OSTREL_WIFI_CHECK_SIGNATURE_INVALID;
  // Reusing the report's values shows the very version the OTA set was compared with, not one from
  // a later read. For example, without authenticity, a reason of
  // OSTREL_WIFI_CHECK_SIGNATURE_INVALID makes floor_read false and the copy is read here; with
  // another reason the report's values are used.
  const DefaultCopy vendor = floor_read ? DefaultCopy{vendor_dir, ota.report.floor_config_version,
                                                      ota.report.floor_config_info_sha256}
                                        : read_default_copy(root, vendor_dir);
  // Derived from ota.dir, so that the record's path follows the directory shown for the OTA set.
  const std::string record = common::floor_record_path(ota.dir);
  const Trial trial = read_trial(root);

  if (options.json) {
    Json document = Json::object();
    document["format_version"] = kJsonFormatVersion;
    document["default"] = json_default_copy(vendor);
    document["floor_record"] = json_floor_record(record, ota.report);
    document["ota"] = Json::object();
    // What describes the set goes under "ota", while the answer is added to the document itself,
    // which makes its verdict the top-level one.
    add_set_members(ota, &document["ota"]);
    document["trial"] = json_trial(trial);
    add_answer_members(ota, &document);
    print_json(document);
  } else {
    // Labels are padded to 24 columns so that the values line up; a new line should keep that
    // width.
    print("default config version  " + shown(vendor.config_version) + "  (" + vendor.dir + ")\n");
    // A device that never committed has no record: nothing to show.
    if (ota.report.floor_record_state == OSTREL_WIFI_FLOOR_FOUND ||
        ota.report.floor_record_state == OSTREL_WIFI_FLOOR_FAILED) {
      print("floor record            " + shown_floor_record(ota.report) + "  (" + record + ")\n");
    }
    // Integrity has its own line because, with trusted keys, a set can be intact and still not
    // authentic.
    print("OTA config version      " + shown(ota.report.config_version) + "  (" + ota.dir + ")\n" +
          "OTA config files        " + (intact(ota) ? "intact" : "NOT intact") + "\n");
    // The version on trial is the OTA set's own, since install put that set in place and moved the
    // earlier one aside.
    if (trial.pending) {
      print("OTA trial               pending: config version " + shown(ota.report.config_version) +
            " on trial, previous " + shown(trial.previous.config_version) + "  (" +
            trial.previous.dir + ")\n");
    }
    if (authenticity) {
      if (const std::string policy = policy_line(ota); !policy.empty()) {
        print("OTA policy              " + policy + "\n");
      }
      print("OTA signature           " + shown_signature(ota.report.signature) + "\n" +
            "OTA config set          " + (passed(ota) ? "authentic" : "NOT authentic") + "\n");
    }
  }
  // A trial that is pending or cannot be read does not change the exit status.
  return passed(ota) ? kYes : kNo;
}

}  // namespace

Run status(CLI::App& app) {
  // The help spells out the JSON members and a literal format_version of 3, while run() prints
  // kJsonFormatVersion, so a change to the output has to be made in both places.
  describe(app, "status [--root DIR] [--json]",
           "Shows the config version of the default copy (/vendor/firmware/), that\n"
           "of the OTA copy (/data/vendor/firmware/wifi/), and whether every file\n"
           "that the OTA copy lists is intact, all from one read of each file of the\n"
           "OTA copy, and the floor record (/data/vendor/firmware/.wifi.floor,\n"
           "written by 'wifi-fw-config commit'). The answer is the device's own, by\n"
           "its rules: where the device holds trusted keys\n"
           "(/vendor/firmware/ostrel_wifi_firmware_config_keys/), whether the OTA\n"
           "copy is authentic, its signature's verdict shown too; where it holds\n"
           "none (that directory does not exist), whether it is intact; either way\n"
           "no older than the default copy and the record, where it binds. The\n"
           "rules: TRUSTED KEYS in the manual (man wifi-fw-config), in full\n"
           "docs/format.md.\n"
           "With --json, one JSON object:\n"
           "  {\"format_version\": 3,\n"
           "   \"default\": {\"dir\": \"...\", \"config_version\": N or null,\n"
           "               \"config_info_sha256\": \"<64 hex>\" or null},\n"
           "   \"floor_record\": {\"path\": \"...\", \"state\": \"found\", \"absent\",\n"
           "                    \"unreadable\" or \"not_read\",\n"
           "                    \"config_version\": N or null,\n"
           "                    \"config_info_sha256\": \"<64 hex>\" or null,\n"
           "                    \"keys_digest\": \"<64 hex>\", \"\" or null,\n"
           "                    \"binds\": true or false},\n"
           "   \"ota\": {\"dir\": \"...\", \"config_version\": N or null,\n"
           "           \"config_info_sha256\": \"<64 hex>\" or null,\n"
           "           \"files\": [{\"file_name\": \"...\", \"file_name_base64\": \"...\",\n"
           "                      \"verdict\": \"intact\"}, ...]},\n"
           "   \"trial\": {\"pending\": true or false,\n"
           "             \"previous\": {\"dir\": \"...\", \"config_version\": N or null,\n"
           "                          \"config_info_sha256\": \"<64 hex>\" or null}\n"
           "                         or null},\n"
           "   \"integrity\": {\"verdict\": \"intact\" or \"not_intact\"},\n"
           "   \"verdict\": \"intact\" or \"not_intact\"}\n"
           "where a file's verdict is intact, mismatch, unreadable, refused or\n"
           "not_checked (after the check stopped at an earlier file). A trial is\n"
           "pending where install kept the set it replaced beside the OTA copy\n"
           "(/data/vendor/firmware/.wifi.previous/): until 'wifi-fw-config commit' or\n"
           "'wifi-fw-config revert'; the previous set's version is read, not checked.\n"
           "With trusted keys, \"keys_dir\", \"policy\" and \"signature\" ('wifi-fw-config verify\n"
           "--help') come before \"verdict\", which is then \"authentic\" or\n"
           "\"not_authentic\". A verdict that is a no is followed by \"reason\" and,\n"
           "where a listed file is at fault, \"file\" (see 'wifi-fw-config verify\n"
           "--help').",
           "Exit status: 0 the OTA copy verifies (is authentic, where there are trusted\n"
           "keys): the top-level verdict; 1 it does not (also where DIR holds no OTA\n"
           "copy); 2 bad arguments (a --root DIR that does not exist or is no\n"
           "directory).");
  // Shared because the parser writes into these fields after this function has returned, and the
  // callback reads them later still. The returned callback holds the last reference, so it must be
  // kept until parsing is over.
  auto options = std::make_shared<Options>();
  options->root_given = app.add_option("--root", options->root,
                                       "take the built-in directories below DIR, a device image"
                                       " (links stay in it)")
                            ->type_name("DIR");
  app.add_flag("--json", options->json, "print one JSON object");
  return [options] { return run(*options); };
}

}  // namespace wifi_fw_config
