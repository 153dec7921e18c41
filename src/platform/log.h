// The system log: one line per call, with a priority, a tag and a message.
//
// By default a line goes to standard error as "<letter> <tag>: <message>",
// with the control bytes of tag and message escaped (see log_text.h), so
// that one call is one line, written with a single write(2) so that
// concurrent lines never interleave. A program may install its own sink
// instead, which gets the message as formatted; errno is never changed.
#pragma once

#include <cstdarg>

namespace ostrel_wifi::platform {

enum LogPriority : int {
  kLogVerbose = 2,
  kLogDebug = 3,
  kLogInfo = 4,
  kLogWarn = 5,
  kLogError = 6,
  kLogFatal = 7,
};

using LogSink = void (*)(int priority, const char* tag, const char* message);

// Null restores the standard-error sink. Meant to be called once, before
// threads start; reading the sink is thread-safe.
void set_log_sink(LogSink sink);

// The lowest priority that the standard-error sink writes; lines below it
// are dropped before they are formatted. An installed sink gets every
// line. Every priority is written until this is called; set it as the
// sink is set.
void set_log_min_priority(int priority);

// Never throws: a line that cannot be formatted is written as its format.
void log_print(int priority, const char* tag, const char* format, ...) noexcept
    __attribute__((format(printf, 3, 4)));
void log_vprint(int priority, const char* tag, const char* format, va_list args) noexcept
    __attribute__((format(printf, 3, 0)));

// Writes one line to standard error as the default sink does: for a sink
// of a program's own that filters lines and then shows them as usual.
void write_log_line(int priority, const char* tag, const char* message) noexcept;

// The letter that a priority is shown with on standard error.
char log_priority_letter(int priority);

}  // namespace ostrel_wifi::platform
