// The one shape of "this step passed, or why it failed", in the library and
// in the tool: a reason for callers (an OSTREL_WIFI_CHECK_* or
// OSTREL_WIFI_INSTALL_* constant), for a listed file the verdict it gets,
// and the failure's one line in words. Making a failure logs nothing: the
// code that ends the failure's way decides where its line goes (the C
// face and the entry points without a report log it; the C++ entry points
// with a report hand it over there; a step that turns one failure into
// another may drop it). Below, the platform layer speaks the system's
// language: -1 or false, with errno.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "ostrel_wifi_firmware_config.h"

namespace ostrel_wifi {

class Status {
 public:
  // Passed: a listed file is intact.
  Status() = default;
  // Failed for reason, said in message; a listed file gets verdict.
  Status(int reason, std::string message, FileVerdict verdict = FileVerdict::kNotChecked)
      : reason_(reason), verdict_(verdict), message_(std::move(message)) {}

  bool ok() const { return reason_ == OSTREL_WIFI_CHECK_OK; }
  int reason() const { return reason_; }
  FileVerdict verdict() const { return verdict_; }
  // The line the log gets, without tag or priority (for a step of an
  // install, commit or revert, its words, which the entry point frames as
  // "<doing> <target>: <words>."); empty when it passed.
  const std::string& message() const { return message_; }

 private:
  int reason_ = OSTREL_WIFI_CHECK_OK;
  FileVerdict verdict_ = FileVerdict::kIntact;
  std::string message_;
};

// A failure for reason whose message is format's text (printf-style).
// Throws std::bad_alloc when memory runs out.
Status failure(int reason, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The same, for a listed file that gets verdict.
Status file_failure(int reason, FileVerdict verdict, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// A value, or the Status of the step that could not give one.
template <typename T>
class StatusOr {
 public:
  StatusOr(T value) : value_(std::move(value)) {}            // NOLINT: a value is a success
  StatusOr(Status failure) : status_(std::move(failure)) {}  // NOLINT: as is a failure
  bool ok() const { return value_.has_value(); }
  const Status& status() const { return status_; }
  const T& operator*() const { return *value_; }
  T& operator*() { return *value_; }
  const T* operator->() const { return &*value_; }

 private:
  Status status_;
  std::optional<T> value_;
};

}  // namespace ostrel_wifi
