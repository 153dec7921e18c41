// The library's log lines, all under its one tag.
#pragma once

#include "common/log_tag.h"

namespace ostrel_wifi {

void log_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
void log_debug(const char* format, ...) __attribute__((format(printf, 1, 2)));
void log_warning(const char* format, ...) __attribute__((format(printf, 1, 2)));

class Status;
// Logs a failure's line at error priority (nothing for one that passed, or
// that carries no words).
void log_failure(const Status& status);

// Runs body with this thread's lines dropped: for a check whose failure
// only means "no answer" to its caller, not a failure of the call.
void run_quietly(void (*body)(void*), void* context);

template <typename Body>
void quietly(Body&& body) {
  run_quietly([](void* context) { (*static_cast<Body*>(context))(); }, &body);
}

}  // namespace ostrel_wifi
