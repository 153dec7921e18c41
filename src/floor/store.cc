#include "floor/store.h"

#include <cerrno>
#include <mutex>

#include "common/floor_format.h"
#include "floor/file_store.h"
#include "log.h"

namespace ostrel_wifi::floor {
namespace {

constexpr ostrel_wifi_floor_store kFileStore = {read_record_file, write_record_file, nullptr};

// Set once before threads start, read by every check: the lock makes a
// late change safe, not meaningful.
std::mutex g_store_lock;
ostrel_wifi_floor_store g_store = kFileStore;

ostrel_wifi_floor_store store_in_force() {
  const std::lock_guard<std::mutex> hold(g_store_lock);
  return g_store;
}

}  // namespace

int read_record(const std::string& name, ostrel_wifi_floor_record* record) {
  const ostrel_wifi_floor_store store = store_in_force();
  *record = ostrel_wifi_floor_record();
  errno = 0;
  const int found = store.read(store.context, name.c_str(), record);
  if (found == OSTREL_WIFI_FLOOR_ABSENT) return found;
  if (found == OSTREL_WIFI_FLOOR_FOUND && common::is_valid_floor_record(*record)) return found;
  if (found == OSTREL_WIFI_FLOOR_FOUND) {
    errno = EBADMSG;
  } else if (errno == 0) {
    errno = EIO;
  }
  return OSTREL_WIFI_FLOOR_FAILED;
}

bool write_record(const std::string& name, const ostrel_wifi_floor_record& record) {
  const ostrel_wifi_floor_store store = store_in_force();
  errno = 0;
  if (store.write(store.context, name.c_str(), &record)) return true;
  if (errno == 0) errno = EIO;
  return false;
}

}  // namespace ostrel_wifi::floor

extern "C" OSTREL_WIFI_EXPORT bool set_ostrel_wifi_floor_store(
    const ostrel_wifi_floor_store* store) {
  if (store != nullptr && (store->read == nullptr || store->write == nullptr)) {
    ostrel_wifi::log_error("floor store: a store needs both read and write.");
    return false;
  }
  const std::lock_guard<std::mutex> hold(ostrel_wifi::floor::g_store_lock);
  ostrel_wifi::floor::g_store = store != nullptr ? *store : ostrel_wifi::floor::kFileStore;
  return true;
}
