// The text of a log line, "<tag>: <message>", with its control bytes
// escaped so that one call makes exactly one line, whatever a message
// holds (a file name from outside input, say).
//
// Escapes: "\\" for a backslash, "\n", "\r" and "\t", and "\xHH" (two
// lowercase hex digits) for every other byte below 0x20 and for 0x7f.
// Escaping the backslash keeps the form unambiguous. Other bytes, UTF-8
// text among them, are kept as they are.
#pragma once

#include <cstddef>
#include <memory>

namespace ostrel_wifi::platform {

class LogText {
 public:
  // Short texts live on the stack, longer ones on the heap. Where that
  // allocation fails, the text is cut after the last whole escape that fits
  // the stack and ends in "\..." (which no escape makes). Never throws.
  LogText(const char* tag, const char* message) noexcept;

  LogText(const LogText&) = delete;
  LogText& operator=(const LogText&) = delete;

  // NUL-terminated.
  const char* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  char local_[1024];
  std::unique_ptr<char[]> heap_;
  const char* data_;
  size_t size_;
};

}  // namespace ostrel_wifi::platform
