// printf-style formatting into a new std::string.
#pragma once

#include <cstdarg>
#include <string>

namespace ostrel_wifi::platform {

std::string StringPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string StringPrintV(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

}  // namespace ostrel_wifi::platform
