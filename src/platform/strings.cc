#include "platform/strings.h"

#include <cstdio>

namespace ostrel_wifi::platform {

std::string StringPrintV(const char* format, va_list args) {
  char small[256];
  va_list copy;
  va_copy(copy, args);
  const int length = vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (length < 0) return std::string();
  if (static_cast<size_t>(length) < sizeof small) return std::string(small, length);

  std::string out(static_cast<size_t>(length), '\0');
  va_copy(copy, args);
  vsnprintf(out.data(), out.size() + 1, format, copy);
  va_end(copy);
  return out;
}

std::string StringPrintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string out = StringPrintV(format, args);
  va_end(args);
  return out;
}

}  // namespace ostrel_wifi::platform
