#include "floor/store.h"

#include <cerrno>
#include <mutex>
#include <optional>

#include "common/floor_format.h"
#include "floor/file_store.h"

namespace ostrel_wifi::floor {
namespace {

// Set once before threads start, read by every check: the lock makes a
// late change safe, not meaningful. None: the file store, which alone
// reads and writes below the held root.
std::mutex g_store_lock;
std::optional<ostrel_wifi_floor_store> g_store;

std::optional<ostrel_wifi_floor_store> store_in_force() {
  const std::lock_guard<std::mutex> hold(g_store_lock);
  return g_store;
}

}  // namespace

int read_record(const RecordPlace& place, ostrel_wifi_floor_record* record) {
  const std::optional<ostrel_wifi_floor_store> store = store_in_force();
  *record = ostrel_wifi_floor_record();
  errno = 0;
  const int found = store ? store->read(store->context, place.name.c_str(), record)
                          : read_record_file(place.root, place.path, record);
  if (found == OSTREL_WIFI_FLOOR_ABSENT) return found;
  if (found == OSTREL_WIFI_FLOOR_FOUND && common::is_valid_floor_record(*record)) return found;
  if (found == OSTREL_WIFI_FLOOR_FOUND) {
    errno = EBADMSG;
  } else if (errno == 0) {
    errno = EIO;
  }
  return OSTREL_WIFI_FLOOR_FAILED;
}

bool write_record(const RecordPlace& place, const ostrel_wifi_floor_record& record) {
  const std::optional<ostrel_wifi_floor_store> store = store_in_force();
  errno = 0;
  if (store ? store->write(store->context, place.name.c_str(), &record)
            : write_record_file(place.root, place.path, &record)) {
    return true;
  }
  if (errno == 0) errno = EIO;
  return false;
}

void set_store(const ostrel_wifi_floor_store* store) {
  const std::lock_guard<std::mutex> hold(g_store_lock);
  g_store = store != nullptr ? std::optional(*store) : std::nullopt;
}

}  // namespace ostrel_wifi::floor
