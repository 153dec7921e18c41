// The one shape of "this step passed, or why it failed" inside the library:
// the reason for callers (an OSTREL_WIFI_CHECK_* constant) and, for a
// listed file, the verdict it gets. The lines that say why in words are
// logged where the failure is found. Entry points turn a Status into their
// public failure values (a report's reason, false, null); below them, the
// platform layer and the shared readers speak the system's language: -1 or
// false, with errno.
#pragma once

#include <optional>
#include <utility>

#include "ostrel_wifi_firmware_config.h"

namespace ostrel_wifi {

class Status {
 public:
  // Passed: a listed file is intact.
  Status() = default;
  // Failed for reason; a listed file gets verdict.
  explicit Status(int reason, FileVerdict verdict = FileVerdict::kNotChecked)
      : reason_(reason), verdict_(verdict) {}

  bool ok() const { return reason_ == OSTREL_WIFI_CHECK_OK; }
  int reason() const { return reason_; }
  FileVerdict verdict() const { return verdict_; }

 private:
  int reason_ = OSTREL_WIFI_CHECK_OK;
  FileVerdict verdict_ = FileVerdict::kIntact;
};

// A value, or the Status of the step that could not give one.
template <typename T>
class StatusOr {
 public:
  StatusOr(T value) : value_(std::move(value)) {}  // NOLINT: a value is a success
  StatusOr(Status failure) : status_(failure) {}   // NOLINT: as is a failure
  bool ok() const { return value_.has_value(); }
  const Status& status() const { return status_; }
  const T& operator*() const { return *value_; }
  const T* operator->() const { return &*value_; }

 private:
  Status status_;
  std::optional<T> value_;
};

}  // namespace ostrel_wifi
