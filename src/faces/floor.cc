// The floor entry point: a program's own floor store put in force.

#include "floor/store.h"
#include "log.h"
#include "ostrel_wifi_firmware_config.h"

extern "C" OSTREL_WIFI_EXPORT bool set_ostrel_wifi_floor_store(
    const ostrel_wifi_floor_store* store) {
  if (store != nullptr && (store->read == nullptr || store->write == nullptr)) {
    ostrel_wifi::log_error("floor store: a store needs both read and write.");
    return false;
  }
  ostrel_wifi::floor::set_store(store);
  return true;
}
