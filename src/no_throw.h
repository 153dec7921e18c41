// Entry points must not let an exception (in practice std::bad_alloc)
// reach a caller, least of all a C one: the body runs here, and anything
// it throws becomes the entry point's failure value and one error line.
//
// Bodies call the library's internal functions (namespace ostrel_wifi and
// those of its folders), never another exported entry point: an exported
// name can be taken over by a host program that defines the same
// function, whereas a hidden one always binds inside the library.
// Internal functions let exceptions through, so that only the outermost
// guard decides the failure value.
#pragma once

#include <exception>
#include <utility>

#include "log.h"

namespace ostrel_wifi {

template <typename Result, typename Body>
Result run_without_throwing(const char* entry_point, Result on_failure, Body&& body) noexcept {
  try {
    return std::forward<Body>(body)();
  } catch (const std::exception& e) {
    log_error("%s failed: %s.", entry_point, e.what());
  } catch (...) {
    log_error("%s failed.", entry_point);
  }
  return on_failure;
}

}  // namespace ostrel_wifi
