// The rules of one check, chosen once where it starts and read by each of
// its steps and by the walk over its files: the authenticity check's
// (authenticity_rules.cc), or the integrity check's, which keeps the
// behaviours of the library it replaces (integrity_rules.cc).
#pragma once

#include <cstdint>
#include <string>

#include "common/file_digests.h"
#include "common/status.h"
#include "ostrel_wifi_firmware_config.h"

namespace ostrel_wifi::config_set {

struct Walk;

struct CheckRules {
  const char* name;             // the check's name in its lines
  common::DigestRules digests;  // what every listed file is read through
  // Every set must carry a config version, a floor in force or not.
  bool requires_version;
  // A set refused before any of its files is read still tells the caller
  // of each entry, none of them checked.
  bool tells_unread_entries;

  // The set's steps.
  // Why the directories as given (dir, and keys_dir where keys are used)
  // cannot be checked.
  Status (*check_directories)(const std::string& dir, const std::string& keys_dir);
  // The failure of a config-info file at path that could not be read
  // (read failed, its message the system's words) or that lists no file
  // (read passed).
  Status (*refuse_config_info)(const std::string& path, const Status& read);

  // The steps of the walk over the listed files.
  // Before any file is opened: passes with *recorded the sizes that the
  // entries record together (0 where they record none), or fails for the
  // entry *failed_index.
  Status (*check_listing)(const Walk& walk, const FirmwareConfigInfo& info, uint64_t* recorded,
                          size_t* failed_index);
  // Opens the file of entry (named up to its first NUL byte, and not
  // leaving the directory) into *fd, or refuses it, or says why it cannot
  // be opened.
  Status (*open_file)(const Walk& walk, const ConfigFile& entry, const std::string& path, int* fd);
  // What the file of entry, found to be opened_size bytes, is charged to
  // the set's bound for before anything of it is read.
  StatusOr<uint64_t> (*size_to_charge)(const ConfigFile& entry, uint64_t opened_size,
                                       const std::string& path);
  // The most bytes read of the file of entry, once charged, when left
  // remain of the set's bound; and why reading more fails.
  uint64_t (*read_limit)(const ConfigFile& entry, uint64_t left);
  Status (*read_past_limit)(const Walk& walk, const ConfigFile& entry, const std::string& path,
                            uint64_t left);
  // The failure of a read (kReadFailed, with error) or of the digests
  // (kDigestFailed).
  Status (*digest_failure)(const std::string& path, common::DigestOutcome outcome, int error);
  // Whether the file's digests match what entry records.
  Status (*compare)(const ConfigFile& entry, const std::string& path,
                    const common::FileDigests& digests);
  // The failure of a file that could not be read and digested, as the
  // check ends it, given the step's.
  Status (*end_read_failure)(const Status& step, const ConfigFile& entry, const std::string& path);
};

extern const CheckRules kAuthenticityRules;
extern const CheckRules kIntegrityRules;

// The directory that a set's directory dir, as given, is held as, and the
// prefix of every name below it: dir and its names are joined verbatim, so
// that what follows dir's last "/" starts every name (an authenticity
// check's dir ends in "/": its prefix is empty).
struct SetDirectory {
  std::string held;
  std::string prefix;
};
SetDirectory set_directory_of(const std::string& dir);

}  // namespace ostrel_wifi::config_set
