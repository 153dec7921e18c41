#include "platform/log.h"

#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <string>

#include "platform/log_text.h"
#include "platform/strings.h"

namespace ostrel_wifi::platform {
namespace {

std::atomic<LogSink> g_sink{nullptr};
std::atomic<int> g_min_priority{INT_MIN};

}  // namespace

void write_log_line(int priority, const char* tag, const char* message) noexcept {
  const int saved_errno = errno;
  const LogText text(tag, message);
  char prefix[2] = {log_priority_letter(priority), ' '};
  char newline[] = "\n";
  iovec parts[] = {
      {prefix, sizeof prefix},
      {const_cast<char*>(text.data()), text.size()},
      {newline, 1},
  };
  // One call per line, so that lines of concurrent threads never mix, and
  // never retried: a lost log line is better than a caller blocked on a
  // broken standard error.
  ssize_t ignored = writev(STDERR_FILENO, parts, sizeof parts / sizeof parts[0]);
  (void)ignored;
  errno = saved_errno;
}

char log_priority_letter(int priority) {
  switch (priority) {
    case kLogVerbose: return 'V';
    case kLogDebug: return 'D';
    case kLogInfo: return 'I';
    case kLogWarn: return 'W';
    case kLogError: return 'E';
    case kLogFatal: return 'F';
    default: return '?';
  }
}

void set_log_sink(LogSink sink) { g_sink.store(sink, std::memory_order_release); }

void set_log_min_priority(int priority) {
  g_min_priority.store(priority, std::memory_order_relaxed);
}

void log_vprint(int priority, const char* tag, const char* format, va_list args) noexcept {
  const int saved_errno = errno;
  LogSink sink = g_sink.load(std::memory_order_acquire);
  if (sink == nullptr) {
    // The default sink's filter: a dropped line is not even formatted.
    if (priority < g_min_priority.load(std::memory_order_relaxed)) return;
    sink = write_log_line;
  }
  try {
    sink(priority, tag, StringPrintV(format, args).c_str());
  } catch (...) {
    // Out of memory while formatting: the bare format still says what failed.
    sink(priority, tag, format);
  }
  errno = saved_errno;
}

void log_print(int priority, const char* tag, const char* format, ...) noexcept {
  va_list args;
  va_start(args, format);
  log_vprint(priority, tag, format, args);
  va_end(args);
}

}  // namespace ostrel_wifi::platform
