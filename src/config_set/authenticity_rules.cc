// The authenticity check's rules: directories that end in "/", names
// opened beneath the set's directory without symbolic links, every entry
// recording its size and SHA-256, checked before its file is read, and
// both digests in 64 KiB reads.

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "common/file_digests.h"
#include "common/hex.h"
#include "config_set/rules.h"
#include "config_set/walk.h"
#include "log.h"
#include "platform/open_beneath.h"

namespace ostrel_wifi::config_set {
namespace {

// The empty test comes first because back() on an empty string is undefined.
bool ends_in_slash(const std::string& dir) { return !dir.empty() && dir.back() == '/'; }

// Paths in messages are made by appending a name directly to the directory, which is why the slash
// is required. When both directories lack it, the failure names the set's.
Status check_directories(const std::string& dir, const std::string& keys_dir) {
  if (!ends_in_slash(dir)) {
    return failure(OSTREL_WIFI_CHECK_BAD_ARGUMENT,
                   "authenticity check: directory %s does not end in /.", dir.c_str());
  }
  if (!ends_in_slash(keys_dir)) {
    return failure(OSTREL_WIFI_CHECK_BAD_ARGUMENT,
                   "authenticity check: keys directory %s does not end in /.", keys_dir.c_str());
  }
  return Status();
}

// run_check comes here in two cases: the file could not be read or parsed, or it parsed but has no
// entries. An ok read therefore means the second case, and the first keeps the reason already
// chosen for it.
Status refuse_config_info(const std::string& path, const Status& read) {
  if (!read.ok()) {
    return failure(read.reason(), "authenticity check: config info file %s read error: %s.",
                   path.c_str(), read.message().c_str());
  }
  return failure(OSTREL_WIFI_CHECK_CONFIG_INFO_INVALID,
                 "authenticity check: config info file %s lists no file.", path.c_str());
}

// Before any listed file is opened: every entry records its size, and the
// sizes together fit the set's bound.
Status check_recorded_sizes(const Walk& walk, const FirmwareConfigInfo& info, uint64_t* recorded,
                            size_t* failed_index) {
  // The running sum stays at or below walk.max_set_size, since an entry is added only after
  // passing the bound test below.
  uint64_t sum = 0;
  for (int i = 0; i < info.config_files_size(); ++i) {
    const ConfigFile& entry = info.config_files(i);
    // The index is set before the entry's tests, so an early return leaves it at the entry that
    // failed; only a full pass resets it to SIZE_MAX and writes *recorded.
    const char* name = entry.file_name().c_str();
    *failed_index = static_cast<size_t>(i);
    if (!entry.has_size()) {
      return file_failure(OSTREL_WIFI_CHECK_SIZE_MISMATCH, FileVerdict::kRefused,
                          "authenticity check: no size recorded for %s%s: re-pack the set, "
                          "which records every file's size.",
                          walk.dir->c_str(), name);
    }
    // Compared by subtraction because sum + size could wrap for a huge recorded size, while
    // max_set_size - sum cannot go below zero. With a bound of 100 and a sum of 60, a size of 40
    // passes and 41 is refused.
    if (entry.size() > walk.max_set_size - sum) {
      return file_failure(OSTREL_WIFI_CHECK_TOO_LARGE, FileVerdict::kRefused,
                          "authenticity check: config set in %s holds more than %llu bytes: "
                          "%s%s refused.",
                          walk.dir->c_str(), static_cast<unsigned long long>(walk.max_set_size),
                          walk.dir->c_str(), name);
    }
    sum += entry.size();
  }
  *failed_index = SIZE_MAX;
  *recorded = sum;
  return Status();
}

// Gives an open descriptor in *fd on success. An entry without a SHA-256 is refused before the
// open, with *fd left untouched.
Status open_file(const Walk& walk, const ConfigFile& entry, const std::string& path, int* fd) {
  if (!entry.has_sha256_checksum()) {
    return file_failure(OSTREL_WIFI_CHECK_FILE_REFUSED, FileVerdict::kRefused,
                        "authenticity check: no sha256 checksum recorded for %s.", path.c_str());
  }
  *fd = platform::open_beneath(walk.dir_fd, entry.file_name().c_str());
  if (*fd != -1) return Status();
  // Saved at once, since later calls may overwrite errno before the message is formatted.
  const int error = errno;
  // A symbolic link is refused by the set's rules, like a ".." name; any
  // other failure to open (a missing file, not a regular file) is one to
  // read.
  const bool refused = error == ELOOP;
  // ELOOP gives kRefused with FILE_REFUSED; ENOENT, for one, gives kUnreadable with the reason
  // that reason_of_errno picks.
  return file_failure(refused ? OSTREL_WIFI_CHECK_FILE_REFUSED
                              : reason_of_errno(error, OSTREL_WIFI_CHECK_FILE_UNREADABLE),
                      refused ? FileVerdict::kRefused : FileVerdict::kUnreadable,
                      "authenticity check: cannot open %s: %s.", path.c_str(), strerror(error));
}

// A file of another size than recorded is refused unread; one of that
// size is charged for it.
StatusOr<uint64_t> size_to_charge(const ConfigFile& entry, uint64_t opened_size,
                                  const std::string& path) {
  // Both a shorter and a longer file fail: with 4096 recorded, 4095 and 4097 are each a mismatch.
  // This sees only the size at opening; growth after that is left to read_past_limit.
  if (opened_size == entry.size()) return entry.size();
  return file_failure(OSTREL_WIFI_CHECK_SIZE_MISMATCH, FileVerdict::kMismatch,
                      "authenticity check: size of %s is %llu bytes, expected %llu.", path.c_str(),
                      static_cast<unsigned long long>(opened_size),
                      static_cast<unsigned long long>(entry.size()));
}

// Read for at most its recorded size and one byte more.
uint64_t read_limit(const ConfigFile& entry, uint64_t left) {
  // The smaller of the recorded size and what is left of the set's allowance: a size of 500 with
  // 300 left gives 300.
  return entry.size() <= left ? entry.size() : left;
}

Status read_past_limit(const Walk& walk, const ConfigFile& entry, const std::string& path,
                       uint64_t left) {
  // Repeats read_limit's comparison to tell which limit was passed. Size 500 with 300 left means
  // the set's allowance ran out; size 300 with 500 left means the file grew. When the two are
  // equal, it counts as growth.
  if (entry.size() > left) return too_large(walk, path);
  return file_failure(OSTREL_WIFI_CHECK_SIZE_MISMATCH, FileVerdict::kMismatch,
                      "authenticity check: %s grew past its recorded size of %llu bytes while it "
                      "was read.",
                      path.c_str(), static_cast<unsigned long long>(entry.size()));
}

// error has a meaning only for kReadFailed; for another outcome it is left out of the message,
// though reason and verdict stay the same.
Status digest_failure(const std::string& path, common::DigestOutcome outcome, int error) {
  if (outcome == common::DigestOutcome::kReadFailed) {
    return file_failure(OSTREL_WIFI_CHECK_FILE_UNREADABLE, FileVerdict::kUnreadable,
                        "authenticity check: read error for file %s: %s.", path.c_str(),
                        strerror(error));
  }
  return file_failure(OSTREL_WIFI_CHECK_FILE_UNREADABLE, FileVerdict::kUnreadable,
                      "authenticity check: cannot compute the checksums of %s.", path.c_str());
}

// Exact comparisons of the texts: same length, same bytes.
Status compare(const ConfigFile& entry, const std::string& path,
               const common::FileDigests& digests) {
  // The recorded checksums must be written just as encode_hex writes them, letter case included,
  // because the texts are compared and not the bytes they stand for.
  const std::string sha256 = common::encode_hex(digests.sha256);
  const std::string sha1 = common::encode_hex(digests.sha1);
  log_debug("The checksums of file: %s are sha256 %s sha1 %s", path.c_str(), sha256.c_str(),
            sha1.c_str());
  // SHA-256 is compared first, so a file that differs in both digests is reported by its sha256
  // line.
  if (sha256 != entry.sha256_checksum()) {
    return file_failure(OSTREL_WIFI_CHECK_FILE_MISMATCH, FileVerdict::kMismatch,
                        "authenticity check: sha256 checksum of %s is %s, expected %s.",
                        path.c_str(), sha256.c_str(), entry.sha256_checksum().c_str());
  }
  // Both digests must match. open_file demands only a recorded SHA-256, so an entry lacking a
  // SHA-1 gets this far and fails here.
  if (sha1 != entry.sha1_checksum()) {
    return file_failure(OSTREL_WIFI_CHECK_FILE_MISMATCH, FileVerdict::kMismatch,
                        "authenticity check: sha1 checksum of %s is %s, expected %s.", path.c_str(),
                        sha1.c_str(), entry.sha1_checksum().c_str());
  }
  return Status();
}

// The step's own failure already has its final wording, so the entry and path go unused.
Status end_read_failure(const Status& step, const ConfigFile&, const std::string&) { return step; }

}  // namespace

// check_places picks this table when trusted keys are held. requires_version makes run_check
// refuse a config-info file without a version even if no floor is set. tells_unread_entries lets
// it go on to walk_files after a signature or rollback failure, which is still what it returns.
// The two flags are adjacent bools set by position, so swapping them would compile.
const CheckRules kAuthenticityRules = {
    "authenticity",
    common::kSignedDigests,
    /*requires_version=*/true,
    /*tells_unread_entries=*/true,
    check_directories,
    refuse_config_info,
    check_recorded_sizes,
    open_file,
    size_to_charge,
    read_limit,
    read_past_limit,
    digest_failure,
    compare,
    end_read_failure,
};

}  // namespace ostrel_wifi::config_set
