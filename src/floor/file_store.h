// The default floor store: the record as a file, "P/.N.floor" beside the
// set in "P/N/", holding one ConfigFloor message.
#pragma once

#include "ostrel_wifi_firmware_config.h"

namespace ostrel_wifi::floor {

// The store's read: the file name by the bounded reader of small files,
// decoded. ABSENT only where it does not exist (ENOENT); FAILED with errno
// for anything else, EBADMSG for bytes that are no valid record.
int read_record_file(void* context, const char* name, ostrel_wifi_floor_record* record);

// The store's write: the encoded record put in place of the file name,
// durably (platform::replace_file_durably), mode 0644, so that every
// checker can read it.
bool write_record_file(void* context, const char* name, const ostrel_wifi_floor_record* record);

}  // namespace ostrel_wifi::floor
