#include "config_set/check.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "common/file_digests.h"
#include "authenticity/policy.h"
#include "common/small_files.h"
#include "authenticity/signature_check.h"
#include "common/signed_format.h"
#include "config_info/loader.h"
#include "config_set/opened_set.h"
#include "config_set/walk.h"
#include "log.h"
#include "platform/durable_directory.h"
#include "platform/file.h"
#include "platform/memory_file.h"
#include "platform/open_beneath.h"
#include "platform/strings.h"
#include "platform/unique_fd.h"

namespace ostrel_wifi::config_set {
namespace {


bool ends_in_slash(const std::string& dir) { return !dir.empty() && dir.back() == '/'; }

// 0 when the set's directory is held as dir_fd, with its identity told to
// keep (unless null); otherwise the errno of the failed step.
int held(int dir_fd, ostrel_wifi_config_set* keep) {
  if (dir_fd == -1) return errno;
  struct stat st;
  if (keep == nullptr) return 0;
  if (!platform::status_of(dir_fd, &st)) return errno;
  keep->opened_with.dir_id = platform::id_of(st);
  return 0;
}

// The config-info file read once, below the set's directory: the bytes that
// are verified are the bytes that are parsed.
struct ConfigInfo {
  std::string bytes;
  FirmwareConfigInfo info;
};

// Reads and parses it, telling *sha256 the digest of the bytes once they
// are read; on failure returns the errno of the failed step (EBADMSG for
// bytes that do not parse), having logged nothing.
int read_config_info(int dir_fd, const std::string& name, ConfigInfo* read,
                     std::string* sha256) {
  if (!common::read_config_info_file(dir_fd, name.c_str(), &read->bytes)) return errno;
  *sha256 = common::sha256_of(read->bytes);
  return read->info.ParseFromString(read->bytes) ? 0 : EBADMSG;
}

// The set's own config-info file, below its directory held as dir_fd, its
// digest and version told to report.
int read_set_config_info(int dir_fd, const std::string& name, ConfigInfo* read,
                         CheckReport* report) {
  const int error = read_config_info(dir_fd, name, read, &report->config_info_sha256);
  if (error == 0 && read->info.has_config_version()) {
    report->config_version = read->info.config_version();
  }
  return error;
}

int reason_of_read_error(int error) {
  if (error == EFBIG) return OSTREL_WIFI_CHECK_TOO_LARGE;
  if (error == EBADMSG) return OSTREL_WIFI_CHECK_CONFIG_INFO_INVALID;
  return OSTREL_WIFI_CHECK_CONFIG_INFO_UNREADABLE;
}

// The oldest version rules accept: min_version, and the default copy's
// version where it exists. Only a default copy that does not exist sets no
// floor: one that cannot be read fails the check.
StatusOr<uint32_t> read_floor(const SetRules& rules, const char* check, CheckReport* report) {
  uint32_t floor = rules.min_version;
  if (rules.floor_dir.empty()) return floor;
  const std::string path = rules.floor_dir + kConfigInfoFileName;
  ConfigInfo read;
  if (const int error =
          read_config_info(AT_FDCWD, path, &read, &report->floor_config_info_sha256)) {
    config_info::log_load_failure(path, error);
    if (error == ENOENT) return floor;
    log_error("%s check: the floor cannot be read from %s: %s.", check, path.c_str(),
              strerror(error));
    return Status(OSTREL_WIFI_CHECK_FLOOR_UNREADABLE);
  }
  if (read.info.has_config_version()) {
    report->floor_config_version = read.info.config_version();
    floor = std::max(floor, read.info.config_version());
  }
  return floor;
}

bool has_floor(const SetRules& rules) { return rules.min_version > 0 || !rules.floor_dir.empty(); }

Status at_least(const char* check, const FirmwareConfigInfo& info, uint32_t floor,
                const std::string& path) {
  if (info.config_version() >= floor) return Status();
  log_error("%s check: config version %u in %s is below %u: refused as a rollback.", check,
            info.config_version(), path.c_str(), floor);
  return Status(OSTREL_WIFI_CHECK_ROLLBACK);
}

uint64_t max_set_size(const ostrel_wifi_config_set* keep) {
  return keep != nullptr ? kMaxConfigSetSize : kMaxStreamedSetSize;
}

// A memory file holding bytes, sealed; null after a line when one cannot be
// made.
std::unique_ptr<platform::UniqueFd> kept_copy(const char* check, const std::string& path,
                                              const std::string& bytes) {
  // The holder first, as in the walk: a failed allocation cannot lose the
  // descriptor.
  std::unique_ptr<platform::UniqueFd> fd(
      new platform::UniqueFd(platform::create_memory_file("wifi-config-file")));
  if (fd->get() != -1 && platform::write_all_at(fd->get(), bytes.data(), bytes.size(), 0) &&
      platform::seal_memory_file(fd->get())) {
    return fd;
  }
  log_error("%s check: cannot keep a copy of %s: %s.", check, path.c_str(), strerror(errno));
  return nullptr;
}

Status check_signed(const std::string& dir, const SetRules& rules, const FileVerdictSink& on_file,
                  CheckReport* report, ostrel_wifi_config_set* keep) {
  if (!ends_in_slash(dir)) {
    log_error("authenticity check: directory %s does not end in /.", dir.c_str());
    return Status(OSTREL_WIFI_CHECK_BAD_ARGUMENT);
  }
  if (!ends_in_slash(rules.keys_dir)) {
    log_error("authenticity check: keys directory %s does not end in /.", rules.keys_dir.c_str());
    return Status(OSTREL_WIFI_CHECK_BAD_ARGUMENT);
  }
  const StatusOr<uint32_t> floor = read_floor(rules, "authenticity", report);
  if (!floor.ok()) return floor.status();

  const std::string path = platform::StringPrintf("%s%s", dir.c_str(), kConfigInfoFileName);
  const platform::UniqueFd dir_fd(platform::hold_directory(dir.c_str()));
  const int hold_error = held(dir_fd.get(), keep);
  ConfigInfo read;
  if (const int error = hold_error ? hold_error
                                   : read_set_config_info(dir_fd.get(), kConfigInfoFileName,
                                                          &read, report)) {
    log_error("authenticity check: config info file %s read error: %s.", path.c_str(),
              strerror(error));
    return Status(reason_of_read_error(error));
  }
  if (read.info.config_files_size() == 0) {
    log_error("authenticity check: config info file %s lists no file.", path.c_str());
    return Status(OSTREL_WIFI_CHECK_CONFIG_INFO_INVALID);
  }
  if (!read.info.has_config_version()) {
    log_error("authenticity check: config info file %s carries no config version.", path.c_str());
    return Status(OSTREL_WIFI_CHECK_CONFIG_INFO_INVALID);
  }

  // A wrong signature, a set for another device or an old version is found
  // before any listed file is read.
  std::string signature_bytes;
  const std::string signature_path = path + common::kSignatureFileSuffix;
  authenticity::Policy policy;
  Status status = authenticity::check_signature(
      dir_fd.get(), signature_path, rules.keys_dir, read.bytes, &report->signature,
      keep != nullptr ? &signature_bytes : nullptr, &policy);
  report->policy_threshold = policy.threshold;
  report->policy_compatible = policy.compatible;
  if (status.ok() && !authenticity::is_compatible(policy, read.info, path)) {
    status = Status(OSTREL_WIFI_CHECK_INCOMPATIBLE);
  }
  if (status.ok()) status = at_least("authenticity", read.info, *floor, path);
  const Walk walk = {dir_fd.get(), &dir, /*authenticity=*/true, nullptr, keep,
                     max_set_size(keep)};
  const Status walked = walk_files(walk, read.info, status.ok(), on_file, &report->file_index);
  if (!status.ok()) return status;
  if (!walked.ok() || keep == nullptr) return walked;
  keep->version = read.info.config_version();
  keep->config_info = kept_copy("authenticity", path, read.bytes);
  keep->signature = kept_copy("authenticity", signature_path, signature_bytes);
  if (!keep->config_info || !keep->signature) return Status(OSTREL_WIFI_CHECK_NO_MEMORY);
  return Status();
}

Status check_unsigned(const std::string& dir, const SetRules& rules, const FileVerdictSink& on_file,
                    CheckReport* report, ostrel_wifi_config_set* keep) {
  const StatusOr<uint32_t> floor = read_floor(rules, "integrity", report);
  if (!floor.ok()) return floor.status();

  // dir is joined to names verbatim ("%s%s"): what follows its last "/" is
  // the start of every name in it.
  const size_t slash = dir.rfind('/');
  const std::string held_dir = slash == std::string::npos ? "." : dir.substr(0, slash + 1);
  const std::string prefix = slash == std::string::npos ? dir : dir.substr(slash + 1);
  const std::string path = platform::StringPrintf("%s%s", dir.c_str(), kConfigInfoFileName);
  const platform::UniqueFd dir_fd(platform::hold_directory(held_dir.c_str()));
  const int hold_error = held(dir_fd.get(), keep);
  ConfigInfo read;
  if (const int error = hold_error ? hold_error
                                   : read_set_config_info(dir_fd.get(),
                                                          prefix + kConfigInfoFileName, &read,
                                                          report)) {
    config_info::log_load_failure(path, error);
    log_error("integrity check: no config info file or file info is not available.");
    return Status(reason_of_read_error(error));
  }
  if (read.info.config_files_size() == 0) {
    log_error("integrity check: no config info file or file info is not available.");
    return Status(OSTREL_WIFI_CHECK_CONFIG_INFO_INVALID);
  }
  if (has_floor(rules)) {
    if (!read.info.has_config_version()) {
      log_error("integrity check: config info file %s carries no config version.", path.c_str());
      return Status(OSTREL_WIFI_CHECK_CONFIG_INFO_INVALID);
    }
    const Status current = at_least("integrity", read.info, *floor, path);
    if (!current.ok()) return current;
  }
  const Walk walk = {dir_fd.get(), &dir, /*authenticity=*/false, &prefix, keep,
                     max_set_size(keep)};
  const Status walked = walk_files(walk, read.info, /*go=*/true, on_file, &report->file_index);
  if (!walked.ok() || keep == nullptr) return walked;
  keep->version = read.info.has_config_version() ? read.info.config_version() : kNoConfigVersion;
  keep->config_info = kept_copy("integrity", path, read.bytes);
  if (!keep->config_info) return Status(OSTREL_WIFI_CHECK_NO_MEMORY);
  return Status();
}

// Whether keys_dir is there: only ENOENT means it is not. Any other failure
// to find out is logged and fails the check.
StatusOr<bool> keys_present(const std::string& keys_dir) {
  if (platform::exists(keys_dir.c_str())) return true;
  const int error = errno;
  if (error == ENOENT) return false;
  log_error("authenticity check: keys directory %s cannot be read: %s.", keys_dir.c_str(),
            strerror(error));
  return Status(OSTREL_WIFI_CHECK_SIGNATURE_INVALID);
}

// What a set that passed was opened with (its directory's identity is
// recorded where it is held).
void record_rules(const std::string& dir, const SetRules& rules, const CheckReport& report,
                  OpenedWith* opened_with) {
  opened_with->dir = dir;
  opened_with->authenticity = report.authenticity;
  if (report.authenticity) opened_with->keys_dir = rules.keys_dir;
  opened_with->floor = rules.min_version;
  if (report.floor_config_version != kNoConfigVersion) {
    opened_with->floor = std::max(opened_with->floor, report.floor_config_version);
  }
  opened_with->policy_threshold = report.policy_threshold;
  opened_with->policy_compatible = report.policy_compatible;
  opened_with->config_info_sha256 = report.config_info_sha256;
}

}  // namespace

bool check_set(const std::string& dir, const SetRules& rules, const FileVerdictSink& on_file,
               CheckReport* report, ostrel_wifi_config_set* keep) {
  *report = CheckReport();
  StatusOr<bool> authenticity = !rules.keys_dir.empty();
  if (*authenticity && rules.keys_optional) authenticity = keys_present(rules.keys_dir);
  Status status = authenticity.status();
  if (authenticity.ok()) {
    report->authenticity = *authenticity;
    status = *authenticity ? check_signed(dir, rules, on_file, report, keep)
                           : check_unsigned(dir, rules, on_file, report, keep);
  }
  report->reason = status.reason();
  if (status.ok() && keep != nullptr) record_rules(dir, rules, *report, &keep->opened_with);
  return status.ok();
}

std::string below_root(const std::string& root, const char* builtin_dir) {
  std::string base = root;
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base + builtin_dir;
}

StatusOr<SetRules> device_rules(const std::string& root) {
  const std::string keys_dir = below_root(root, kTrustedKeysDir);
  const StatusOr<bool> present = keys_present(keys_dir);
  if (!present.ok()) return present.status();
  SetRules rules;
  if (*present) {
    rules.keys_dir = keys_dir;
    rules.floor_dir = below_root(root, kVendorFirmwareDir);
  }
  return rules;
}

}  // namespace ostrel_wifi::config_set
