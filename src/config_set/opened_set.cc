// An opened set's descriptors made on first request.

#include "config_set/opened_set.h"

#include <atomic>
#include <memory>
#include <utility>

#include "platform/unique_fd.h"

namespace ostrel_wifi::config_set {

int KeptOnce::keep(std::unique_ptr<platform::UniqueFd> made) {
  platform::UniqueFd* expected = nullptr;
  platform::UniqueFd* offered = made.get();
  if (held_.compare_exchange_strong(expected, offered, std::memory_order_acq_rel,
                                    std::memory_order_acquire)) {
    made.release();
    return offered->get();
  }
  return expected->get();  // made is closed as it goes
}

}  // namespace ostrel_wifi::config_set
