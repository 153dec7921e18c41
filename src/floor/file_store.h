// The default floor store: the record as a file, "P/.N.floor" beside the
// set in "P/N/", holding one ConfigFloor message, reached below a root as
// every other file of the image is.
#pragma once

#include <string>

#include "ostrel_wifi_firmware_config.h"
#include "platform/root.h"

namespace ostrel_wifi::floor {

// The store's read of the file path below root (platform/root.h: a link on
// the way stays in the image), or path as given where root is null: its
// directory opened, the file read from it by the bounded reader of small
// files, decoded. ABSENT only where it does not exist (ENOENT, also for
// its directory); FAILED with errno for anything else, EBADMSG for bytes
// that are no valid record.
int read_record_file(const platform::HeldDirectory* root, const std::string& path,
                     ostrel_wifi_floor_record* record);

// The store's write: the encoded record put in place of the file path
// (found as read_record_file finds it), durably
// (platform::replace_file_durably), mode 0644, so that every checker can
// read it.
bool write_record_file(const platform::HeldDirectory* root, const std::string& path,
                       const ostrel_wifi_floor_record* record);

}  // namespace ostrel_wifi::floor
