// The integrity check's rules, which keep the behaviours of the library it
// replaces, that its callers rely on: a directory and a listed name joined
// verbatim ("%s%s") and followed as the system follows them, SHA-1 alone
// in 1024-byte reads, and its own lines, each failed file ending with
// "integrity check failure for file: ..." (those of a file whose SHA-1
// cannot be had are integrity/sha1.h's, which its one-file entry points
// write too).

#include <cerrno>
#include <cstdint>
#include <string>

#include "common/file_digests.h"
#include "common/hex.h"
#include "config_info/loader.h"
#include "config_set/rules.h"
#include "config_set/walk.h"
#include "integrity/sha1.h"
#include "log.h"
#include "platform/file.h"
#include "platform/open_beneath.h"

namespace ostrel_wifi::config_set {
namespace {

// Any directory: its names are joined to it verbatim.
Status check_directories(const std::string&, const std::string&) { return Status(); }

Status refuse_config_info(const std::string& path, const Status& read) {
  // The loader's line first, where the file could not be had.
  if (!read.ok()) log_failure(config_info::load_failure(read.reason(), path, read.message()));
  return failure(read.ok() ? OSTREL_WIFI_CHECK_CONFIG_INFO_INVALID : read.reason(),
                 "integrity check: no config info file or file info is not available.");
}

// Nothing is recorded but checksums: every file is charged as opened.
Status check_listing(const Walk&, const FirmwareConfigInfo&, uint64_t* recorded, size_t*) {
  *recorded = 0;
  return Status();
}

// The directory as given and the name, joined, relative to the directory
// held (its part up to its last "/"): a leading "/" of the name only
// doubles the directory's own.
Status open_file(const Walk& walk, const ConfigFile& entry, const std::string& path, int* fd) {
  std::string relative = *walk.prefix + entry.file_name().c_str();
  if (walk.prefix->empty()) {
    relative.erase(0, relative.find_first_not_of('/'));
    if (relative.empty()) relative = ".";
  }
  *fd = walk.in_root ? platform::open_below(walk.dir_fd, relative.c_str())
                     : platform::open_for_reading_at(walk.dir_fd, relative.c_str(),
                                                     /*follow_symlinks=*/true);
  if (*fd != -1) return Status();
  return integrity::unreadable(reason_of_errno(errno, OSTREL_WIFI_CHECK_FILE_UNREADABLE), path);
}

// A file's size as opened: a file of /proc that says 0 still holds more.
StatusOr<uint64_t> size_to_charge(const ConfigFile&, uint64_t opened_size, const std::string&) {
  return opened_size;
}

uint64_t read_limit(const ConfigFile&, uint64_t left) { return left; }

Status read_past_limit(const Walk& walk, const ConfigFile&, const std::string& path, uint64_t) {
  return too_large(walk, path);
}

Status digest_failure(const std::string& path, common::DigestOutcome outcome, int) {
  if (outcome == common::DigestOutcome::kReadFailed) {
    return integrity::unreadable(OSTREL_WIFI_CHECK_FILE_UNREADABLE, path);
  }
  return integrity::no_sha1(OSTREL_WIFI_CHECK_FILE_UNREADABLE, path);
}

// The integrity check's last line of a listed file that failed.
Status file_failed(int reason, FileVerdict verdict, const ConfigFile& entry,
                   const std::string& path) {
  return file_failure(reason, verdict,
                      "integrity check failure for file: %s, expected checksum is: %s",
                      path.c_str(), entry.sha1_checksum().c_str());
}

Status compare(const ConfigFile& entry, const std::string& path,
               const common::FileDigests& digests) {
  const std::string sha1 = common::encode_hex(digests.sha1);
  log_debug("The checksum of file: %s is %s", path.c_str(), sha1.c_str());
  // std::string equality: same length and every byte, NULs included.
  if (sha1 == entry.sha1_checksum()) return Status();
  return file_failed(OSTREL_WIFI_CHECK_FILE_MISMATCH, FileVerdict::kMismatch, entry, path);
}

// The step's line, then the check's own.
Status end_read_failure(const Status& step, const ConfigFile& entry, const std::string& path) {
  log_failure(step);
  return file_failed(step.reason(), step.verdict(), entry, path);
}

}  // namespace

const CheckRules kIntegrityRules = {
    "integrity",
    common::kIntegrityDigests,
    /*requires_version=*/false,
    /*tells_unread_entries=*/false,
    check_directories,
    refuse_config_info,
    check_listing,
    open_file,
    size_to_charge,
    read_limit,
    read_past_limit,
    digest_failure,
    compare,
    end_read_failure,
};

SetDirectory set_directory_of(const std::string& dir) {
  const size_t slash = dir.rfind('/');
  if (slash == std::string::npos) return {".", dir};
  return {dir.substr(0, slash + 1), dir.substr(slash + 1)};
}

}  // namespace ostrel_wifi::config_set
