// The walk over a config set's listed files, for both checks: each file
// opened once below the set's directory, read once through its digests,
// compared with what the config-info file records, and, for an opened set,
// copied in the same pass; each step as the check's rules say.
#pragma once

#include <cstdint>
#include <string>

#include "common/status.h"
#include "ostrel_wifi_firmware_config.h"

namespace ostrel_wifi::config_set {

struct CheckRules;

struct Walk {
  int dir_fd;              // the set's directory, held for the whole check
  const std::string* dir;  // as given, for paths in lines and verdicts
  const CheckRules* rules;
  const std::string* prefix;  // of every name below dir_fd (see set_directory_of)
  // The set is below a root: names that the check follows as the system
  // follows them are opened with platform::open_below(), so that no link
  // leads out of the set's directory, and so out of the root.
  bool in_root;
  ostrel_wifi_config_set* keep;  // null: nothing is copied
  // The most bytes that the listed files may hold together:
  // kMaxConfigSetSize for an opened set, which keeps them, and
  // kMaxStreamedSetSize for a check that streams them.
  uint64_t max_set_size;
};

// Checks every listed file in list order, stopping at the first that
// fails, with the check's lines; with go false (an earlier step failed)
// none is opened, and the walk passes. on_file hears of every entry. On
// failure *failed_index is the entry that failed, if one did. With
// walk.keep, the listed files' bytes are copied, in the pass that hashes
// them, into one memory file that walk.keep receives sealed and mapped;
// where that memory file cannot be made, no file is opened and the walk
// fails. Throws std::bad_alloc.
Status walk_files(const Walk& walk, const FirmwareConfigInfo& info, bool go,
                  const FileVerdictSink& on_file, size_t* failed_index);

// The failure of a set whose listed files hold more than walk.max_set_size
// bytes together, at the file at path.
Status too_large(const Walk& walk, const std::string& path);

// The reason of a failure whose errno is error: OSTREL_WIFI_CHECK_NO_DESCRIPTOR
// where the process or the system has no descriptor left (EMFILE, ENFILE),
// and the reason given as otherwise for any other error.
int reason_of_errno(int error, int otherwise);

}  // namespace ostrel_wifi::config_set
