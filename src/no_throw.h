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

#include <cstdio>
#include <exception>
#include <string>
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

// run_without_throwing() for an entry point that says its failure in a
// report: the line of a body that threw goes to *line (then the caller
// decides where it goes, as for any failure), or to the log where there is
// no memory left to hold it there.
template <typename Result, typename Body>
Result run_without_throwing_into(std::string* line, const char* entry_point, Result on_failure,
                                 Body&& body) noexcept {
  char text[256];
  try {
    return std::forward<Body>(body)();
  } catch (const std::exception& e) {
    snprintf(text, sizeof text, "%s failed: %s.", entry_point, e.what());
  } catch (...) {
    snprintf(text, sizeof text, "%s failed.", entry_point);
  }
  line->clear();
  try {
    line->assign(text);
  } catch (...) {
    log_error("%s", text);
  }
  return on_failure;
}

}  // namespace ostrel_wifi
