/*
 * Sends log lines through one gate, log_at(), which drops them while the calling thread is inside
 * a quiet body. The depth is kept per thread, so quieting one thread leaves the lines of others
 * alone. It is a count, so nested quiet bodies stay silent until the outermost ends.
 */
#include "log.h"

#include <cstdarg>

#include "common/status.h"
#include "platform/log.h"

namespace ostrel_wifi {
namespace {

// How many quiet bodies this thread is in.
thread_local int t_quiet_depth = 0;

void log_at(int priority, const char* format, va_list args) {
  if (t_quiet_depth == 0) ostrel_wifi::platform::log_vprint(priority, kLogTag, format, args);
}

}  // namespace

void log_error(const char* format, ...) {
  va_list args;
  va_start(args, format);
  log_at(ostrel_wifi::platform::kLogError, format, args);
  va_end(args);
}

void log_debug(const char* format, ...) {
  va_list args;
  va_start(args, format);
  log_at(ostrel_wifi::platform::kLogDebug, format, args);
  va_end(args);
}

void log_warning(const char* format, ...) {
  va_list args;
  va_start(args, format);
  log_at(ostrel_wifi::platform::kLogWarn, format, args);
  va_end(args);
}

void log_failure(const Status& status) {
  if (!status.ok() && !status.message().empty()) log_error("%s", status.message().c_str());
}

void run_quietly(void (*body)(void*), void* context) {
  ++t_quiet_depth;
  try {
    body(context);
  } catch (...) {
    // Undone before the exception goes on, or this thread would log nothing from then on.
    --t_quiet_depth;
    throw;
  }
  --t_quiet_depth;
}

}  // namespace ostrel_wifi
