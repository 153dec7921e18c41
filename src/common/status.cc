/*
 * Turns printf-style arguments into the message of a failed Status. file_failure also sets the
 * listed file's verdict, while failure leaves it at kNotChecked, the constructor's default, rather
 * than a passed Status's kIntact.
 */
#include "common/status.h"

#include <cstdarg>
#include <string>
#include <utility>

#include "platform/strings.h"

namespace ostrel_wifi {

Status failure(int reason, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string message = platform::StringPrintV(format, args);
  va_end(args);
  return Status(reason, std::move(message));
}

Status file_failure(int reason, FileVerdict verdict, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string message = platform::StringPrintV(format, args);
  va_end(args);
  return Status(reason, std::move(message), verdict);
}

}  // namespace ostrel_wifi
