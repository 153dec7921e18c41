// The floor store in force: the file store (file_store.h) unless the
// program set one of its own (set_ostrel_wifi_floor_store).
#pragma once

#include <string>

#include "ostrel_wifi_firmware_config.h"
#include "platform/root.h"

namespace ostrel_wifi::floor {

// Where a record is: the file path below root (null: path as given), and
// name, the same as lines show it (root joined to path), which is what a
// program's own store is given.
struct RecordPlace {
  const platform::HeldDirectory* root;
  std::string path;
  std::string name;
};

// Reads the record at place through the store in force:
// OSTREL_WIFI_FLOOR_FOUND with *record filled and valid,
// OSTREL_WIFI_FLOOR_ABSENT, or OSTREL_WIFI_FLOOR_FAILED with errno set
// (EBADMSG for a record that is not valid, EIO where the store gave no
// reason).
int read_record(const RecordPlace& place, ostrel_wifi_floor_record* record);

// Writes *record as the record at place through the store in force; false
// with errno set (EIO where the store gave no reason).
bool write_record(const RecordPlace& place, const ostrel_wifi_floor_record& record);

// Puts *store in force (a copy of it), or the file store for null; store
// has both read and write.
void set_store(const ostrel_wifi_floor_store* store);

}  // namespace ostrel_wifi::floor
