#include "config_set/check.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "authenticity/policy.h"
#include "authenticity/signature_check.h"
#include "common/file_digests.h"
#include "common/floor_format.h"
#include "common/signed_format.h"
#include "common/small_files.h"
#include "config_info/loader.h"
#include "config_set/opened_set.h"
#include "config_set/rules.h"
#include "config_set/walk.h"
#include "floor/store.h"
#include "log.h"
#include "platform/durable_directory.h"
#include "platform/file.h"
#include "platform/memory_file.h"
#include "platform/root.h"
#include "platform/strings.h"
#include "platform/unique_fd.h"

namespace ostrel_wifi::config_set {
namespace {

int reason_of_read_error(int error) {
  if (error == EFBIG) return OSTREL_WIFI_CHECK_TOO_LARGE;
  if (error == EBADMSG) return OSTREL_WIFI_CHECK_CONFIG_INFO_INVALID;
  return reason_of_errno(error, OSTREL_WIFI_CHECK_CONFIG_INFO_UNREADABLE);
}

// A config-info file that could not be had, its message the system's words
// for error (EBADMSG: its bytes do not parse), which each check puts in a
// line of its own.
Status read_failure(int error) {
  return failure(reason_of_read_error(error), "%s", strerror(error));
}

// Passes when the set's directory is held, with its identity recorded in
// keep (unless null).
Status hold_set(const platform::HeldDirectory& set, ostrel_wifi_config_set* keep) {
  if (set.fd() == -1) return read_failure(set.error());
  struct stat st;
  if (keep == nullptr) return Status();
  if (!platform::status_of(set.fd(), &st)) return read_failure(errno);
  keep->opened_with.dir_id = platform::id_of(st);
  return Status();
}

// The config-info file read once, below the set's directory: the bytes that
// are verified are the bytes that are parsed.
struct ConfigInfo {
  std::string bytes;
  FirmwareConfigInfo info;
};

// Reads and parses it, telling *sha256 the digest of the bytes once they
// are read; on failure returns the errno of the failed step (EBADMSG for
// bytes that do not parse), as common's bounded readers say it.
int read_config_info(int dir_fd, const std::string& name, ConfigInfo* read, std::string* sha256) {
  if (!common::read_config_info_file(dir_fd, name.c_str(), &read->bytes)) return errno;
  *sha256 = common::sha256_of(read->bytes);
  return read->info.ParseFromString(read->bytes) ? 0 : EBADMSG;
}

// The set's own config-info file, below its directory held as set, its
// digest and version told to report.
Status read_set_config_info(const platform::HeldDirectory& set, const std::string& name,
                            ostrel_wifi_config_set* keep, ConfigInfo* read, CheckReport* report) {
  Status status = hold_set(set, keep);
  if (status.ok()) {
    if (const int error = read_config_info(set.fd(), name, read, &report->config_info_sha256)) {
      status = read_failure(error);
    }
  }
  if (status.ok() && read->info.has_config_version()) {
    report->config_version = read->info.config_version();
  }
  return status;
}

// Reads the floor record that rules name (below rules.root, held as root,
// where there is one) into report, before anything of the set: only a
// record that does not exist sets no floor, and one that cannot be read
// fails the check.
Status read_floor_record(const SetRules& rules, const platform::HeldDirectory* root,
                         const char* check, CheckReport* report) {
  if (rules.floor_record.empty()) return Status();
  const std::string name = below_root(rules.root, rules.floor_record);
  report->floor_record_state =
      floor::read_record({root, rules.floor_record, name}, &report->floor_record);
  if (report->floor_record_state != OSTREL_WIFI_FLOOR_FAILED) return Status();
  return failure(OSTREL_WIFI_CHECK_FLOOR_UNREADABLE,
                 "%s check: the floor record %s cannot be read: %s.", check, name.c_str(),
                 strerror(errno));
}

// The version of the default copy in the directory floor (floor_dir names
// it in lines) where it exists, raising *floor_version. Only a default copy
// that does not exist sets no floor: one that cannot be read fails the
// check.
Status read_default_floor(const platform::HeldDirectory* floor, const std::string& floor_dir,
                          const char* check, CheckReport* report, uint32_t* floor_version) {
  if (floor == nullptr) return Status();
  const std::string path = floor_dir + kConfigInfoFileName;
  ConfigInfo read;
  if (const int error = floor->fd() == -1
                            ? floor->error()
                            : read_config_info(floor->fd(), kConfigInfoFileName, &read,
                                               &report->floor_config_info_sha256)) {
    // The loader's line, even for a default copy that does not exist.
    log_failure(
        config_info::load_failure(OSTREL_WIFI_CHECK_FLOOR_UNREADABLE, path, strerror(error)));
    if (error == ENOENT) return Status();
    return failure(OSTREL_WIFI_CHECK_FLOOR_UNREADABLE,
                   "%s check: the floor cannot be read from %s: %s.", check, path.c_str(),
                   strerror(error));
  }
  if (read.info.has_config_version()) {
    report->floor_config_version = read.info.config_version();
    *floor_version = std::max(*floor_version, read.info.config_version());
  }
  return Status();
}

// The oldest version rules accept: min_version, the default copy's version
// where it exists, and the floor record's where it exists and binds (see
// floor_with_record), both read before anything of the set.
StatusOr<uint32_t> read_floor(const SetRules& rules, const platform::HeldDirectory* root,
                              const platform::HeldDirectory* floor, const std::string& floor_dir,
                              const char* check, CheckReport* report) {
  uint32_t floor_version = rules.min_version;
  if (Status status = read_default_floor(floor, floor_dir, check, report, &floor_version);
      !status.ok()) {
    return status;
  }
  if (Status status = read_floor_record(rules, root, check, report); !status.ok()) {
    return status;
  }
  return floor_version;
}

// floor raised to the record's version where the record was made under the
// trusted keys whose digest is keys_digest; a record made under others
// does not bind, which is said.
uint32_t floor_with_record(const SetRules& rules, const char* check, uint32_t floor,
                           const std::string& keys_digest, CheckReport* report) {
  if (report->floor_record_state != OSTREL_WIFI_FLOOR_FOUND) return floor;
  if (keys_digest != report->floor_record.keys_digest) {
    log_warning("%s check: the floor record %s was committed under other trusted keys: it sets "
                "no floor.",
                check, below_root(rules.root, rules.floor_record).c_str());
    return floor;
  }
  report->floor_record_binds = true;
  return std::max(floor, report->floor_record.config_version);
}

// The digest of the trusted keys whose ids the signature check found.
Status keys_digest_of(const std::vector<std::string>& key_ids, std::string* digest) {
  std::optional<std::string> computed = common::keys_digest(key_ids);
  if (!computed) {
    return failure(OSTREL_WIFI_CHECK_FLOOR_UNREADABLE,
                   "authenticity check: the digest of the trusted keys cannot be computed.");
  }
  *digest = std::move(*computed);
  return Status();
}

bool has_floor(const SetRules& rules) {
  return rules.min_version > 0 || !rules.floor_dir.empty() || !rules.floor_record.empty();
}

Status at_least(const char* check, const FirmwareConfigInfo& info, uint32_t floor,
                const std::string& path) {
  if (info.config_version() >= floor) return Status();
  return failure(OSTREL_WIFI_CHECK_ROLLBACK,
                 "%s check: config version %u in %s is below %u: refused as a rollback.", check,
                 info.config_version(), path.c_str(), floor);
}

uint64_t max_set_size(const ostrel_wifi_config_set* keep) {
  return keep != nullptr ? kMaxConfigSetSize : kMaxStreamedSetSize;
}

// A sealed memory file holding bytes, kept in *kept; why not when one
// cannot be made.
Status keep_copy(const char* check, const std::string& path, const std::string& bytes,
                 std::unique_ptr<platform::UniqueFd>* kept) {
  // The holder first, as in the walk: a failed allocation cannot lose the
  // descriptor.
  kept->reset(new platform::UniqueFd(
      platform::sealed_copy("wifi-config-file", bytes.data(), bytes.size())));
  if ((*kept)->get() != -1) return Status();
  const int error = errno;
  return failure(reason_of_errno(error, OSTREL_WIFI_CHECK_NO_MEMORY),
                 "%s check: cannot keep a copy of %s: %s.", check, path.c_str(), strerror(error));
}

// What a check reads, each directory held once, at its start: the set's
// directory (dir in lines, whose part after its last "/", prefix, starts
// every name in it), the trusted keys' (keys_dir in lines), where the
// authenticity check runs, and the default copy's (floor_dir in lines),
// where rules name one; and the root of rules' floor record (null for
// none), which the record's store opens it below.
struct Places {
  const platform::HeldDirectory& set;
  const std::string& dir;
  const std::string& prefix;
  bool in_root;
  const platform::HeldDirectory* keys;
  const std::string& keys_dir;
  const platform::HeldDirectory* floor;
  const std::string& floor_dir;
  const platform::HeldDirectory* rules_root;
};

// The signature of the set's config-info file, read, by the keys that
// places hold, and the policy beside them (*signature_bytes, unless null,
// receives the signature file as read).
Status check_set_signature(const Places& places, const ConfigInfo& read, const std::string& path,
                           const std::string& signature_path, CheckReport* report,
                           std::string* signature_bytes) {
  authenticity::Policy policy;
  std::vector<std::string> key_ids;
  Status status = authenticity::check_signature(places.set.fd(), signature_path, *places.keys,
                                                places.keys_dir, read.bytes, &report->signature,
                                                signature_bytes, &policy, &key_ids);
  report->policy_threshold = policy.threshold;
  report->policy_compatible = policy.compatible;
  if (status.ok()) status = authenticity::check_compatible(policy, read.info, path);
  if (status.ok()) status = keys_digest_of(key_ids, &report->keys_digest);
  return status;
}

// The check that rules name on what places hold: the directories, the
// floor, the config-info file, its signature where there are keys, the
// floor's verdict, then the walk over the listed files, and with keep the
// copies of what was checked.
Status run_check(const CheckRules& check, const Places& places, const SetRules& rules,
                 const FileVerdictSink& on_file, CheckReport* report,
                 ostrel_wifi_config_set* keep) {
  const std::string& dir = places.dir;
  if (Status status = check.check_directories(dir, places.keys_dir); !status.ok()) return status;
  const StatusOr<uint32_t> floor =
      read_floor(rules, places.rules_root, places.floor, places.floor_dir, check.name, report);
  if (!floor.ok()) return floor.status();

  const std::string path = platform::StringPrintf("%s%s", dir.c_str(), kConfigInfoFileName);
  ConfigInfo read;
  const Status readable =
      read_set_config_info(places.set, places.prefix + kConfigInfoFileName, keep, &read, report);
  if (!readable.ok() || read.info.config_files_size() == 0) {
    return check.refuse_config_info(path, readable);
  }
  if ((check.requires_version || has_floor(rules)) && !read.info.has_config_version()) {
    return failure(OSTREL_WIFI_CHECK_CONFIG_INFO_INVALID,
                   "%s check: config info file %s carries no config version.", check.name,
                   path.c_str());
  }

  // A wrong signature, a set for another device or an old version is found
  // before any listed file is read.
  std::string signature_bytes;
  const std::string signature_path = path + common::kSignatureFileSuffix;
  Status status;
  if (places.keys != nullptr) {
    status = check_set_signature(places, read, path, signature_path, report,
                                 keep != nullptr ? &signature_bytes : nullptr);
  }
  if (status.ok() && has_floor(rules)) {
    status =
        at_least(check.name, read.info,
                 floor_with_record(rules, check.name, *floor, report->keys_digest, report), path);
  }
  if (!status.ok() && !check.tells_unread_entries) return status;
  const Walk walk = {places.set.fd(),   &dir, &check, &places.prefix, places.in_root, keep,
                     max_set_size(keep)};
  const Status walked = walk_files(walk, read.info, status.ok(), on_file, &report->file_index);
  if (!status.ok()) return status;
  if (!walked.ok() || keep == nullptr) return walked;
  keep->version = read.info.has_config_version() ? read.info.config_version() : kNoConfigVersion;
  const Status kept = keep_copy(check.name, path, read.bytes, &keep->config_info);
  if (!kept.ok() || places.keys == nullptr) return kept;
  return keep_copy(check.name, signature_path, signature_bytes, &keep->signature);
}

// The authenticity check where places hold trusted keys, the integrity
// check where not: its rules chosen once, here.
Status check_places(const Places& places, const SetRules& rules, const FileVerdictSink& on_file,
                    CheckReport* report, ostrel_wifi_config_set* keep) {
  report->authenticity = places.keys != nullptr;
  return run_check(places.keys != nullptr ? kAuthenticityRules : kIntegrityRules, places, rules,
                   on_file, report, keep);
}

// Whether the keys directory, held as keys (keys_dir in lines), is there:
// only ENOENT means it is not. Any other failure to find out fails the
// check.
StatusOr<bool> keys_present(const platform::HeldDirectory& keys, const std::string& keys_dir) {
  if (keys.fd() != -1) return true;
  if (keys.error() == ENOENT) return false;
  return failure(OSTREL_WIFI_CHECK_SIGNATURE_INVALID,
                 "authenticity check: keys directory %s cannot be read: %s.", keys_dir.c_str(),
                 strerror(keys.error()));
}

// What a set that passed was opened with (its directory's identity is
// recorded where it is held).
void record_rules(const std::string& dir, const SetRules& rules, const CheckReport& report,
                  OpenedWith* opened_with) {
  opened_with->dir = dir;
  opened_with->authenticity = report.authenticity;
  if (report.authenticity) {
    opened_with->keys_dir = rules.keys_dir;
    if (rules.keys_in_root) opened_with->keys_root = rules.root;
  }
  opened_with->floor = rules.min_version;
  if (report.floor_config_version != kNoConfigVersion) {
    opened_with->floor = std::max(opened_with->floor, report.floor_config_version);
  }
  if (report.floor_record_binds) {
    opened_with->floor = std::max(opened_with->floor, report.floor_record.config_version);
  }
  opened_with->keys_digest = report.keys_digest;
  opened_with->policy_threshold = report.policy_threshold;
  opened_with->policy_compatible = report.policy_compatible;
  opened_with->config_info_sha256 = report.config_info_sha256;
}

}  // namespace

void log_report_failure(const CheckReport& report) {
  if (report.reason != OSTREL_WIFI_CHECK_OK && !report.message.empty()) {
    log_error("%s", report.message.c_str());
  }
}

std::string below_root(const std::string& root, const std::string& dir) {
  if (root.empty()) return dir;
  std::string base = root;
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base + (dir.empty() || dir[0] != '/' ? "/" : "") + dir;
}

bool check_set(const std::string& root, const std::string& dir, const SetRules& rules,
               const FileVerdictSink& on_file, CheckReport* report, ostrel_wifi_config_set* keep) {
  *report = CheckReport();
  const SetDirectory set_dir = set_directory_of(dir);
  const std::string keys_root = rules.keys_in_root ? rules.root : std::string();
  const std::string shown_dir = below_root(root, dir);
  const std::string keys_dir = below_root(keys_root, rules.keys_dir);
  const std::string floor_dir = below_root(rules.root, rules.floor_dir);

  // Each root held once, and each directory below it.
  std::optional<platform::HeldDirectory> set_root, rules_root;
  if (!root.empty()) set_root.emplace(nullptr, root);
  const platform::HeldDirectory* set_in = set_root ? &*set_root : nullptr;
  const platform::HeldDirectory* rules_in = set_in;
  if (rules.root != root) {
    if (!rules.root.empty()) rules_root.emplace(nullptr, rules.root);
    rules_in = rules_root ? &*rules_root : nullptr;
  }
  const platform::HeldDirectory set(set_in, set_dir.held);
  std::optional<platform::HeldDirectory> keys, floor;
  if (!rules.keys_dir.empty()) {
    keys.emplace(rules.keys_in_root ? rules_in : nullptr, rules.keys_dir);
  }
  if (!rules.floor_dir.empty()) floor.emplace(rules_in, rules.floor_dir);

  Status status;
  if (keys && rules.keys_optional) {
    const StatusOr<bool> present = keys_present(*keys, keys_dir);
    status = present.status();
    if (present.ok() && !*present) keys.reset();
  }
  if (status.ok()) {
    const Places places = {set,
                           shown_dir,
                           set_dir.prefix,
                           !root.empty(),
                           keys ? &*keys : nullptr,
                           keys_dir,
                           floor ? &*floor : nullptr,
                           floor_dir,
                           rules_in};
    status = check_places(places, rules, on_file, report, keep);
  }
  report->reason = status.reason();
  report->message = status.message();
  if (status.ok() && keep != nullptr) {
    record_rules(shown_dir, rules, *report, &keep->opened_with);
  }
  return status.ok();
}

bool check_device_set(const std::string& root, const FileVerdictSink& on_file, CheckReport* report,
                      ostrel_wifi_config_set* keep) {
  SetRules rules;
  rules.root = root;
  rules.keys_dir = kTrustedKeysDir;
  rules.keys_in_root = true;
  rules.keys_optional = true;
  // The floor holds with keys or without: the default copy's, and the
  // record beside the OTA directory.
  rules.floor_dir = kVendorFirmwareDir;
  rules.floor_record = common::floor_record_path(kOtaFirmwareDir);
  return check_set(root, kOtaFirmwareDir, rules, on_file, report, keep);
}

}  // namespace ostrel_wifi::config_set
