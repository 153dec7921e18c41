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
#include "common/status.h"
#include "config_set/opened_set.h"
#include "config_set/rules.h"
#include "platform/file_names.h"
#include "platform/memory_file.h"
#include "platform/strings.h"
#include "platform/unique_fd.h"

namespace ostrel_wifi::config_set {
namespace {

using common::DigestOutcome;
using common::FileDigester;
using common::FileDigests;

// What a set's listed files may still hold: its bound less what the earlier
// files held as read. A file is charged as it is opened, and read for no
// more than is left, so that no first pass over the files is needed.
uint64_t left_of(const Walk& walk, uint64_t total) { return walk.max_set_size - total; }

// The copy of the set's listed files, as one memory file, could not be
// made or kept.
Status copy_failure(const Walk& walk, int error) {
  return failure(reason_of_errno(error, OSTREL_WIFI_CHECK_NO_MEMORY),
                 "%s check: cannot keep a copy of config set in %s: %s.", walk.rules->name,
                 walk.dir->c_str(), strerror(error));
}

// Reads the entry's file once, through the digests (and into the copy):
// refused where its name leaves the directory, otherwise opened, charged
// to the set's bound after total bytes, and read, each as the check's
// rules say.
Status read_file(const Walk& walk, const ConfigFile& entry, const std::string& path, uint64_t total,
                 FileDigester* digester, platform::MemoryFileWriter* copy, FileDigests* digests) {
  const CheckRules& rules = *walk.rules;
  const char* name = entry.file_name().c_str();  // up to the first NUL byte
  if (platform::leaves_directory(name)) {
    return file_failure(OSTREL_WIFI_CHECK_FILE_REFUSED, FileVerdict::kRefused,
                        "%s check: file name %s leaves the directory %s, not checked.", rules.name,
                        name, walk.dir->c_str());
  }
  int opened = -1;
  Status result = rules.open_file(walk, entry, path, &opened);
  const platform::UniqueFd fd(opened);
  if (!result.ok()) return result;
  struct stat st;
  if (fstat(fd.get(), &st) != 0) {
    return file_failure(OSTREL_WIFI_CHECK_FILE_UNREADABLE, FileVerdict::kUnreadable,
                        "%s check: read error for file %s: %s.", rules.name, path.c_str(),
                        strerror(errno));
  }
  const StatusOr<uint64_t> size =
      rules.size_to_charge(entry, static_cast<uint64_t>(st.st_size), path);
  if (!size.ok()) return size.status();
  const uint64_t left = left_of(walk, total);
  if (*size > left) return too_large(walk, path);
  const DigestOutcome outcome =
      digester->digest(fd.get(), digests, copy, rules.read_limit(entry, left));
  const int error = errno;
  switch (outcome) {
    case DigestOutcome::kDone: return Status();
    case DigestOutcome::kReadFailed:
    case DigestOutcome::kDigestFailed: return rules.digest_failure(path, outcome, error);
    case DigestOutcome::kTooLong: return rules.read_past_limit(walk, entry, path, left);
    case DigestOutcome::kCopyFailed: break;
  }
  return file_failure(reason_of_errno(error, OSTREL_WIFI_CHECK_NO_MEMORY), FileVerdict::kUnreadable,
                      "%s check: cannot keep a copy of %s: %s.", rules.name, path.c_str(),
                      strerror(error));
}

Status check_file(const Walk& walk, const ConfigFile& entry, const std::string& path,
                  FileDigester* digester, platform::MemoryFileWriter* copy, uint64_t* total) {
  const size_t offset = copy != nullptr ? copy->size() : 0;
  FileDigests digests;
  Status result = read_file(walk, entry, path, *total, digester, copy, &digests);
  if (!result.ok()) return walk.rules->end_read_failure(result, entry, path);
  *total += digests.size;
  result = walk.rules->compare(entry, path, digests);
  if (!result.ok() || copy == nullptr) return result;

  walk.keep->names.emplace_back(entry.file_name().c_str());
  walk.keep->extents.push_back({offset, digests.size});
  return result;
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

Status too_large(const Walk& walk, const std::string& path) {
  return file_failure(OSTREL_WIFI_CHECK_TOO_LARGE, FileVerdict::kRefused,
                      "%s check: config set in %s holds more than %llu bytes: %s refused.",
                      walk.rules->name, walk.dir->c_str(),
                      static_cast<unsigned long long>(walk.max_set_size), path.c_str());
}

int reason_of_errno(int error, int otherwise) {
  return error == EMFILE || error == ENFILE ? OSTREL_WIFI_CHECK_NO_DESCRIPTOR : otherwise;
}

Status walk_files(const Walk& walk, const FirmwareConfigInfo& info, bool go,
                  const FileVerdictSink& on_file, size_t* failed_index) {
  Status status;
  uint64_t recorded = 0;  // the sizes the entries record together, within the bound
  size_t refused_index = SIZE_MAX;
  if (go) {
    status = walk.rules->check_listing(walk, info, &recorded, &refused_index);
    if (!status.ok()) {
      go = false;
      *failed_index = refused_index;
    }
  }
  std::optional<platform::MemoryFileWriter> copy;
  if (go && walk.keep != nullptr) {
    copy.emplace();
    status = start_copy(walk, info, static_cast<size_t>(recorded), &*copy);
    go = status.ok();
  }
  std::optional<FileDigester> digester;
  if (go) digester.emplace(walk.rules->digests);
  uint64_t total = 0;
  bool intact = go;
  const int count = info.config_files_size();
  for (int i = 0; i < count; ++i) {
    const ConfigFile& entry = info.config_files(i);
    // Each entry's path lives for that entry alone.
    const std::string path =
        platform::StringPrintf("%s%s", walk.dir->c_str(), entry.file_name().c_str());
    FileVerdict verdict =
        static_cast<size_t>(i) == refused_index ? status.verdict() : FileVerdict::kNotChecked;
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
