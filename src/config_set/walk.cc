#include "config_set/walk.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "common/file_digests.h"
#include "common/hex.h"
#include "common/status.h"
#include "config_set/opened_set.h"
#include "log.h"
#include "platform/file.h"
#include "platform/file_names.h"
#include "platform/memory_file.h"
#include "platform/open_beneath.h"
#include "platform/strings.h"
#include "platform/unique_fd.h"

namespace ostrel_wifi::config_set {
namespace {

using common::DigestOutcome;
using common::FileDigester;
using common::FileDigests;

const char* check_name(const Walk& walk) {
  return walk.authenticity ? "authenticity" : "integrity";
}

// What a set's listed files may still hold: its bound less what the earlier
// files held as read. A file is charged as it is opened, and read for no
// more than is left, so that no first pass over the files is needed.
uint64_t left_of(const Walk& walk, uint64_t total) { return walk.max_set_size - total; }

Status too_large(const Walk& walk, const std::string& path) {
  return file_failure(OSTREL_WIFI_CHECK_TOO_LARGE, FileVerdict::kRefused,
                      "%s check: config set in %s holds more than %llu bytes: %s refused.",
                      check_name(walk), walk.dir->c_str(),
                      static_cast<unsigned long long>(walk.max_set_size), path.c_str());
}

// The integrity check's two lines of a file it cannot read: the first is
// logged, the second is the failure's.
Status unreadable_for_integrity(int reason, const std::string& path) {
  log_error("read error for file: %s", path.c_str());
  return file_failure(reason, FileVerdict::kUnreadable, "failed to get sha1checksum for %s",
                      path.c_str());
}

// Whether the file open on fd fits in what the set's bound leaves after
// total bytes, before anything of it is read. A signed entry's size is known
// (the file was found to have it); an unsigned one's is the file's as
// opened.
Status charge_file(const Walk& walk, const ConfigFile& entry, int fd, const std::string& path,
                   uint64_t total) {
  uint64_t size = entry.size();
  struct stat st;
  if (!walk.authenticity) {
    if (fstat(fd, &st) != 0) {
      return file_failure(OSTREL_WIFI_CHECK_FILE_UNREADABLE, FileVerdict::kUnreadable,
                          "%s check: read error for file %s: %s.", check_name(walk), path.c_str(),
                          strerror(errno));
    }
    size = static_cast<uint64_t>(st.st_size);
  }
  if (size <= left_of(walk, total)) return Status();
  return too_large(walk, path);
}

// Reads the open file through the digests (and into the copy), saying why
// when that fails: never more than the set's bound leaves after total
// bytes, and a signed entry's file for at most its recorded size and one
// byte more.
Status digest_file(const Walk& walk, const ConfigFile& entry, int fd, const std::string& path,
                   uint64_t total, FileDigester* digester, platform::MemoryFileWriter* copy,
                   FileDigests* digests) {
  const uint64_t left = left_of(walk, total);
  const bool grew_past_size = walk.authenticity && entry.size() <= left;
  const uint64_t max_read = grew_past_size ? entry.size() : left;
  switch (digester->digest(fd, digests, copy, max_read)) {
    case DigestOutcome::kDone: return Status();
    case DigestOutcome::kReadFailed:
      if (!walk.authenticity) {
        return unreadable_for_integrity(OSTREL_WIFI_CHECK_FILE_UNREADABLE, path);
      }
      return file_failure(OSTREL_WIFI_CHECK_FILE_UNREADABLE, FileVerdict::kUnreadable,
                          "authenticity check: read error for file %s: %s.", path.c_str(),
                          strerror(errno));
    case DigestOutcome::kDigestFailed:
      if (!walk.authenticity) {
        return file_failure(OSTREL_WIFI_CHECK_FILE_UNREADABLE, FileVerdict::kUnreadable,
                            "failed to get sha1checksum for %s", path.c_str());
      }
      return file_failure(OSTREL_WIFI_CHECK_FILE_UNREADABLE, FileVerdict::kUnreadable,
                          "authenticity check: cannot compute the checksums of %s.", path.c_str());
    case DigestOutcome::kTooLong:
      if (grew_past_size) {
        return file_failure(OSTREL_WIFI_CHECK_SIZE_MISMATCH, FileVerdict::kMismatch,
                            "authenticity check: %s grew past its recorded size of %llu bytes "
                            "while it was read.",
                            path.c_str(), static_cast<unsigned long long>(entry.size()));
      }
      return too_large(walk, path);
    case DigestOutcome::kCopyFailed: break;
  }
  const int error = errno;
  return file_failure(reason_of_errno(error, OSTREL_WIFI_CHECK_NO_MEMORY), FileVerdict::kUnreadable,
                      "%s check: cannot keep a copy of %s: %s.", check_name(walk), path.c_str(),
                      strerror(error));
}

// Exact comparisons of the texts: same length, same bytes.
Status compare_signed(const ConfigFile& entry, const std::string& path,
                      const FileDigests& digests) {
  const std::string sha256 = common::encode_hex(digests.sha256);
  const std::string sha1 = common::encode_hex(digests.sha1);
  log_debug("The checksums of file: %s are sha256 %s sha1 %s", path.c_str(), sha256.c_str(),
            sha1.c_str());
  if (sha256 != entry.sha256_checksum()) {
    return file_failure(OSTREL_WIFI_CHECK_FILE_MISMATCH, FileVerdict::kMismatch,
                        "authenticity check: sha256 checksum of %s is %s, expected %s.",
                        path.c_str(), sha256.c_str(), entry.sha256_checksum().c_str());
  }
  if (sha1 != entry.sha1_checksum()) {
    return file_failure(OSTREL_WIFI_CHECK_FILE_MISMATCH, FileVerdict::kMismatch,
                        "authenticity check: sha1 checksum of %s is %s, expected %s.", path.c_str(),
                        sha1.c_str(), entry.sha1_checksum().c_str());
  }
  return Status();
}

// The integrity check's last line of a listed file that failed.
Status integrity_failure(int reason, FileVerdict verdict, const ConfigFile& entry,
                         const std::string& path) {
  return file_failure(reason, verdict,
                      "integrity check failure for file: %s, expected checksum is: %s",
                      path.c_str(), entry.sha1_checksum().c_str());
}

Status compare_sha1(const ConfigFile& entry, const std::string& path, const FileDigests& digests) {
  const std::string sha1 = common::encode_hex(digests.sha1);
  log_debug("The checksum of file: %s is %s", path.c_str(), sha1.c_str());
  // std::string equality: same length and every byte, NULs included.
  if (sha1 == entry.sha1_checksum()) return Status();
  return integrity_failure(OSTREL_WIFI_CHECK_FILE_MISMATCH, FileVerdict::kMismatch, entry, path);
}

// Whether the signed entry's file, open on fd, has the recorded size before
// anything of it is read: a file of another size is refused unhashed.
Status check_size(const ConfigFile& entry, int fd, const std::string& path) {
  struct stat st;
  if (fstat(fd, &st) != 0) {
    return file_failure(OSTREL_WIFI_CHECK_FILE_UNREADABLE, FileVerdict::kUnreadable,
                        "authenticity check: read error for file %s: %s.", path.c_str(),
                        strerror(errno));
  }
  if (static_cast<uint64_t>(st.st_size) == entry.size()) return Status();
  return file_failure(OSTREL_WIFI_CHECK_SIZE_MISMATCH, FileVerdict::kMismatch,
                      "authenticity check: size of %s is %llu bytes, expected %llu.", path.c_str(),
                      static_cast<unsigned long long>(st.st_size),
                      static_cast<unsigned long long>(entry.size()));
}

// Before any listed file of a signed set is opened: every entry records its
// size, and the sizes together fit the set's bound.
// Returns the index of the entry that fails, with why, or -1 with *total
// the sizes together.
int check_recorded_sizes(const Walk& walk, const FirmwareConfigInfo& info, Status* result,
                         uint64_t* total) {
  uint64_t sum = 0;
  for (int i = 0; i < info.config_files_size(); ++i) {
    const ConfigFile& entry = info.config_files(i);
    const char* name = entry.file_name().c_str();
    if (!entry.has_size()) {
      *result = file_failure(OSTREL_WIFI_CHECK_SIZE_MISMATCH, FileVerdict::kRefused,
                             "authenticity check: no size recorded for %s%s: re-pack the set, "
                             "which records every file's size.",
                             walk.dir->c_str(), name);
      return i;
    }
    if (entry.size() > walk.max_set_size - sum) {
      *result = file_failure(OSTREL_WIFI_CHECK_TOO_LARGE, FileVerdict::kRefused,
                             "authenticity check: config set in %s holds more than %llu bytes: "
                             "%s%s refused.",
                             walk.dir->c_str(), static_cast<unsigned long long>(walk.max_set_size),
                             walk.dir->c_str(), name);
      return i;
    }
    sum += entry.size();
  }
  *total = sum;
  return -1;
}

// Opens an entry's file below the set's directory, or says why not.
Status open_file(const Walk& walk, const char* name, const std::string& path, int* fd) {
  if (walk.authenticity) {
    *fd = platform::open_beneath(walk.dir_fd, name);
    if (*fd != -1) return Status();
    const int error = errno;
    // A symbolic link is refused by the set's rules, like a ".." name; any
    // other failure to open (a missing file, not a regular file) is one to
    // read.
    const bool refused = error == ELOOP;
    return file_failure(refused ? OSTREL_WIFI_CHECK_FILE_REFUSED
                                : reason_of_errno(error, OSTREL_WIFI_CHECK_FILE_UNREADABLE),
                        refused ? FileVerdict::kRefused : FileVerdict::kUnreadable,
                        "authenticity check: cannot open %s: %s.", path.c_str(), strerror(error));
  }
  // dir + name, as joined, relative to the directory held: a leading "/" of
  // the name only doubles the directory's own.
  std::string relative = *walk.prefix + name;
  if (walk.prefix->empty()) {
    relative.erase(0, relative.find_first_not_of('/'));
    if (relative.empty()) relative = ".";
  }
  *fd = walk.in_root ? platform::open_below(walk.dir_fd, relative.c_str())
                     : platform::open_for_reading_at(walk.dir_fd, relative.c_str(),
                                                     /*follow_symlinks=*/true);
  if (*fd != -1) return Status();
  return unreadable_for_integrity(reason_of_errno(errno, OSTREL_WIFI_CHECK_FILE_UNREADABLE), path);
}

// Reads the entry's file once, through the digests (and into the copy),
// after the checks of its name, its size and the set's bound.
Status read_file(const Walk& walk, const ConfigFile& entry, const std::string& path, uint64_t total,
                 FileDigester* digester, platform::MemoryFileWriter* copy, FileDigests* digests) {
  const char* name = entry.file_name().c_str();  // up to the first NUL byte
  if (platform::leaves_directory(name)) {
    return file_failure(OSTREL_WIFI_CHECK_FILE_REFUSED, FileVerdict::kRefused,
                        "%s check: file name %s leaves the directory %s, not checked.",
                        check_name(walk), name, walk.dir->c_str());
  }
  if (walk.authenticity && !entry.has_sha256_checksum()) {
    return file_failure(OSTREL_WIFI_CHECK_FILE_REFUSED, FileVerdict::kRefused,
                        "authenticity check: no sha256 checksum recorded for %s.", path.c_str());
  }
  int opened = -1;
  Status result = open_file(walk, name, path, &opened);
  const platform::UniqueFd fd(opened);
  if (!result.ok()) return result;
  if (walk.authenticity) {
    result = check_size(entry, fd.get(), path);
    if (!result.ok()) return result;
  }
  result = charge_file(walk, entry, fd.get(), path, total);
  if (!result.ok()) return result;
  return digest_file(walk, entry, fd.get(), path, total, digester, copy, digests);
}

Status check_file(const Walk& walk, const ConfigFile& entry, const std::string& path,
                  FileDigester* digester, platform::MemoryFileWriter* copy, uint64_t* total) {
  const size_t offset = copy != nullptr ? copy->size() : 0;
  FileDigests digests;
  Status result = read_file(walk, entry, path, *total, digester, copy, &digests);
  if (!result.ok() && !walk.authenticity) {
    // The integrity check's own last line follows the line of the step.
    log_failure(result);
    return integrity_failure(result.reason(), result.verdict(), entry, path);
  }
  if (!result.ok()) return result;
  *total += digests.size;
  result =
      walk.authenticity ? compare_signed(entry, path, digests) : compare_sha1(entry, path, digests);
  if (!result.ok() || copy == nullptr) return result;

  walk.keep->names.emplace_back(entry.file_name().c_str());
  walk.keep->extents.push_back({offset, digests.size});
  return result;
}

Status copy_failure(const Walk& walk, int error) {
  return failure(reason_of_errno(error, OSTREL_WIFI_CHECK_NO_MEMORY),
                 "%s check: cannot keep a copy of config set in %s: %s.", check_name(walk),
                 walk.dir->c_str(), strerror(error));
}

// Readies the copy of an opened set's listed files: one memory file for
// all of them, of size bytes where their sizes are known (0: it grows).
Status start_copy(const Walk& walk, const FirmwareConfigInfo& info, size_t size,
                  platform::MemoryFileWriter* copy) {
  const size_t count = static_cast<size_t>(info.config_files_size());
  walk.keep->names.reserve(count);
  walk.keep->extents.reserve(count);
  if (copy->create("wifi-config-set", size)) return Status();
  return copy_failure(walk, errno);
}

// Seals the copy of the set's listed files and keeps it in the set, mapped.
Status finish_copy(const Walk& walk, platform::MemoryFileWriter* copy) {
  ostrel_wifi_config_set* keep = walk.keep;
  const size_t size = copy->size();
  keep->file_fds.reset(new KeptOnce[keep->names.size()]);
  keep->files = copy->finish();
  if (keep->files && keep->mapping.map(keep->files->get(), size)) return Status();
  return copy_failure(walk, errno);
}

}  // namespace

int reason_of_errno(int error, int otherwise) {
  return error == EMFILE || error == ENFILE ? OSTREL_WIFI_CHECK_NO_DESCRIPTOR : otherwise;
}

Status walk_files(const Walk& walk, const FirmwareConfigInfo& info, bool go,
                  const FileVerdictSink& on_file, size_t* failed_index) {
  Status status;
  uint64_t recorded = 0;  // a signed set's sizes together, within its bound
  const int unsized_index =
      go && walk.authenticity ? check_recorded_sizes(walk, info, &status, &recorded) : -1;
  if (unsized_index != -1) {
    go = false;
    *failed_index = static_cast<size_t>(unsized_index);
  }
  std::optional<platform::MemoryFileWriter> copy;
  if (go && walk.keep != nullptr) {
    copy.emplace();
    status = start_copy(walk, info, static_cast<size_t>(recorded), &*copy);
    go = status.ok();
  }
  std::optional<FileDigester> digester;
  if (go) digester.emplace(walk.authenticity);
  uint64_t total = 0;
  bool intact = go;
  const int count = info.config_files_size();
  for (int i = 0; i < count; ++i) {
    const ConfigFile& entry = info.config_files(i);
    // Each entry's path lives for that entry alone.
    const std::string path =
        platform::StringPrintf("%s%s", walk.dir->c_str(), entry.file_name().c_str());
    FileVerdict verdict = i == unsized_index ? status.verdict() : FileVerdict::kNotChecked;
    if (intact) {
      status = check_file(walk, entry, path, &*digester, copy ? &*copy : nullptr, &total);
      verdict = status.verdict();
      if (!status.ok()) {
        intact = false;
        *failed_index = static_cast<size_t>(i);
      }
    }
    if (on_file) on_file(entry, path, verdict);
  }
  if (intact && copy) status = finish_copy(walk, &*copy);
  return status;
}

}  // namespace ostrel_wifi::config_set
