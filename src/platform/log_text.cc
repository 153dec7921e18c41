#include "platform/log_text.h"

#include <cstring>
#include <new>

namespace ostrel_wifi::platform {
namespace {

constexpr char kCutMark[] = "\\...";

// Writes into [out, out + capacity), or only counts when out is null. A
// piece that does not fit whole ends the writing.
struct Output {
  char* out;
  size_t capacity;
  size_t size = 0;
  bool cut = false;

  void put(const char* piece, size_t length) {
    if (cut) return;
    if (out != nullptr) {
      if (length > capacity - size) {
        cut = true;
        return;
      }
      memcpy(out + size, piece, length);
    }
    size += length;
  }
};

bool needs_escape(unsigned char c) { return c < 0x20 || c == 0x7f || c == '\\'; }

void put_escaped(Output* output, const char* text) {
  static constexpr char kHex[] = "0123456789abcdef";
  const char* p = text;
  while (*p != '\0') {
    const char* run = p;
    while (*p != '\0' && !needs_escape(static_cast<unsigned char>(*p))) ++p;
    output->put(run, p - run);
    if (*p == '\0') break;
    const unsigned char c = static_cast<unsigned char>(*p++);
    char escape[4] = {'\\', 'x', kHex[c >> 4], kHex[c & 0xf]};
    switch (c) {
      case '\\': output->put("\\\\", 2); break;
      case '\n': output->put("\\n", 2); break;
      case '\r': output->put("\\r", 2); break;
      case '\t': output->put("\\t", 2); break;
      default: output->put(escape, sizeof escape); break;
    }
  }
}

void put_line(Output* output, const char* tag, const char* message) {
  put_escaped(output, tag);
  output->put(": ", 2);
  put_escaped(output, message);
}

}  // namespace

LogText::LogText(const char* tag, const char* message) noexcept {
  Output count{nullptr, 0};
  put_line(&count, tag, message);
  char* buffer = local_;
  size_t capacity = sizeof local_ - 1;  // room for the NUL
  if (count.size > capacity) {
    heap_.reset(new (std::nothrow) char[count.size + 1]);
    if (heap_ != nullptr) {
      buffer = heap_.get();
      capacity = count.size;
    } else {
      capacity -= sizeof kCutMark - 1;
    }
  }
  Output output{buffer, capacity};
  put_line(&output, tag, message);
  if (output.cut) {
    memcpy(buffer + output.size, kCutMark, sizeof kCutMark - 1);
    output.size += sizeof kCutMark - 1;
  }
  buffer[output.size] = '\0';
  data_ = buffer;
  size_ = output.size;
}

}  // namespace ostrel_wifi::platform
