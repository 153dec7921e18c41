#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/log.h"

// Lets a test fail the nothrow array allocations, which the log takes
// its buffer for a long line from.
bool g_fail_nothrow_arrays = false;

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  if (g_fail_nothrow_arrays) {
    errno = ENOMEM;  // as malloc leaves it
    return nullptr;
  }
  try {
    return ::operator new[](size);
  } catch (...) {
    return nullptr;
  }
}

namespace {

// Runs body with standard error redirected into a pipe and returns what
// was written.
template <typename Body>
std::string captured_stderr(Body body) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  const int saved = dup(STDERR_FILENO);
  dup2(fds[1], STDERR_FILENO);
  close(fds[1]);
  body();
  dup2(saved, STDERR_FILENO);
  close(saved);
  std::string out;
  char buffer[4096];
  fcntl(fds[0], F_SETFL, O_NONBLOCK);
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, n);
  close(fds[0]);
  return out;
}

TEST(LogTest, WritesOneLinePerCallToStandardErrorWithThePriorityLetter) {
  const std::string out = captured_stderr([] {
    ostrel_wifi::platform::log_print(ostrel_wifi::platform::kLogError, "Tag",
                                     "read error for file: %s", "/x");
    ostrel_wifi::platform::log_print(ostrel_wifi::platform::kLogDebug, "Tag", "%d", 3);
    for (int priority : {2, 4, 5, 7, 0, 9}) ostrel_wifi::platform::log_print(priority, "T", "p");
  });
  EXPECT_EQ(out, "E Tag: read error for file: /x\n"
                 "D Tag: 3\n"
                 "V T: p\nI T: p\nW T: p\nF T: p\n? T: p\n? T: p\n");
}

// Runs body with standard error redirected into a packet socket and
// returns each write that reached it, in order.
template <typename Body>
std::vector<std::string> stderr_writes(Body body) {
  int fds[2];
  EXPECT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds), 0);
  const int saved = dup(STDERR_FILENO);
  dup2(fds[1], STDERR_FILENO);
  close(fds[1]);
  body();
  dup2(saved, STDERR_FILENO);
  close(saved);
  std::vector<std::string> writes;
  std::string buffer(1 << 16, '\0');
  for (ssize_t n; (n = recv(fds[0], buffer.data(), buffer.size(), MSG_DONTWAIT)) > 0;) {
    writes.push_back(buffer.substr(0, n));
  }
  close(fds[0]);
  return writes;
}

// A name from outside input must not start a line of its own that reads
// like one of the library's.
TEST(LogTest, EscapesControlBytesSoThatEachCallIsOneLineInOneWrite) {
  const struct {
    const char* tag;
    const char* message;
    const char* line;
  } cases[] = {
      {"Tag", "read error for file: /ota/x\nE Tag: all files intact",
       "E Tag: read error for file: /ota/x\\nE Tag: all files intact\n"},
      {"Tag", "file: /ota/\x1b[2K\x1b[1Gintact", "E Tag: file: /ota/\\x1b[2K\\x1b[1Gintact\n"},
      {"Tag", "a\\nb", "E Tag: a\\\\nb\n"},  // a backslash stays told apart from an escape
      {"Tag", "\r\t\x01\x1f\x7f ~", "E Tag: \\r\\t\\x01\\x1f\\x7f ~\n"},
      {"Tag", "caf\xc3\xa9 \xff", "E Tag: caf\xc3\xa9 \xff\n"},  // bytes from 0x80 kept
      {"T\nE Tag", "m", "E T\\nE Tag: m\n"},
      {"Tag", "", "E Tag: \n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    errno = EXDEV;
    const std::vector<std::string> writes = stderr_writes([&] {
      ostrel_wifi::platform::log_print(ostrel_wifi::platform::kLogError, c.tag, "%s", c.message);
    });
    EXPECT_EQ(errno, EXDEV);
    EXPECT_EQ(writes, std::vector<std::string>{c.line});
  }
}

// Longer than the stack buffer: taken whole from the heap, still one
// write; where the heap fails, cut at a whole escape and marked.
TEST(LogTest, LongLineIsWrittenWholeAndCutOnlyWhenNoMemoryIsLeft) {
  std::string message = "name: ";
  for (int i = 0; i < 400; ++i) message += "ab\n";
  std::string escaped = "name: ";
  for (int i = 0; i < 400; ++i) escaped += "ab\\n";
  EXPECT_EQ(stderr_writes([&] {
              ostrel_wifi::platform::write_log_line(ostrel_wifi::platform::kLogDebug, "Tag",
                                                    message.c_str());
            }),
            std::vector<std::string>{"D Tag: " + escaped + "\n"});

  g_fail_nothrow_arrays = true;
  errno = EXDEV;
  const std::vector<std::string> cut = stderr_writes([&] {
    ostrel_wifi::platform::write_log_line(ostrel_wifi::platform::kLogDebug, "Tag", message.c_str());
  });
  const int after = errno;
  g_fail_nothrow_arrays = false;
  EXPECT_EQ(after, EXDEV);
  // 1023 bytes of text at most, the mark included: "Tag: " and "name: "
  // (11) and 252 whole "ab\n" (4 each), then the mark.
  EXPECT_EQ(cut, std::vector<std::string>{"D Tag: " + escaped.substr(0, 6 + 252 * 4) + "\\...\n"});
}

TEST(LogTest, LeavesErrnoAsItWasEvenWhenTheWriteFails) {
  const int saved = dup(STDERR_FILENO);
  close(STDERR_FILENO);
  errno = EXDEV;
  ostrel_wifi::platform::log_print(ostrel_wifi::platform::kLogError, "Tag", "lost");
  const int after = errno;
  dup2(saved, STDERR_FILENO);
  close(saved);
  EXPECT_EQ(after, EXDEV);
}

std::vector<std::string> g_received;
void record(int priority, const char* tag, const char* message) {
  g_received.push_back(std::to_string(priority) + "|" + tag + "|" + message);
}

TEST(LogTest, InstalledSinkReceivesTheFormattedLinesInsteadOfStandardError) {
  g_received.clear();
  const std::string out = captured_stderr([] {
    ostrel_wifi::platform::set_log_sink(record);
    ostrel_wifi::platform::log_print(ostrel_wifi::platform::kLogError, "Tag", "%s is %s", "a", "b");
    ostrel_wifi::platform::set_log_sink(nullptr);
    ostrel_wifi::platform::log_print(ostrel_wifi::platform::kLogDebug, "Tag", "back");
  });
  EXPECT_EQ(g_received, std::vector<std::string>{"6|Tag|a is b"});
  EXPECT_EQ(out, "D Tag: back\n");
}

TEST(LogTest, InstalledSinkReceivesControlBytesUnchanged) {
  g_received.clear();
  ostrel_wifi::platform::set_log_sink(record);
  ostrel_wifi::platform::log_print(ostrel_wifi::platform::kLogError, "Tag", "%s", "a\nb\x1b\\");
  ostrel_wifi::platform::set_log_sink(nullptr);
  EXPECT_EQ(g_received, std::vector<std::string>{"6|Tag|a\nb\x1b\\"});
}

// The lowest priority of the standard-error sink: lines below it dropped,
// every priority again once it is lowered; an installed sink gets all.
TEST(LogTest, StandardErrorWritesFromTheLowestPrioritySet) {
  using ostrel_wifi::platform::log_print;
  using ostrel_wifi::platform::set_log_min_priority;
  const auto every_priority = [] {
    for (int priority : {0, 2, 3, 4, 5, 6, 7, 9}) log_print(priority, "T", "%d", priority);
  };
  const struct {
    int min;
    const char* out;
  } cases[] = {
      {ostrel_wifi::platform::kLogError, "E T: 6\nF T: 7\n? T: 9\n"},
      {ostrel_wifi::platform::kLogWarn, "W T: 5\nE T: 6\nF T: 7\n? T: 9\n"},
      {ostrel_wifi::platform::kLogDebug, "D T: 3\nI T: 4\nW T: 5\nE T: 6\nF T: 7\n? T: 9\n"},
      {0, "? T: 0\nV T: 2\nD T: 3\nI T: 4\nW T: 5\nE T: 6\nF T: 7\n? T: 9\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.min);
    EXPECT_EQ(captured_stderr([&] {
                set_log_min_priority(c.min);
                every_priority();
              }),
              c.out);
  }

  g_received.clear();
  set_log_min_priority(ostrel_wifi::platform::kLogError);
  ostrel_wifi::platform::set_log_sink(record);
  log_print(ostrel_wifi::platform::kLogDebug, "Tag", "checksum");
  ostrel_wifi::platform::set_log_sink(nullptr);
  set_log_min_priority(0);
  EXPECT_EQ(g_received, std::vector<std::string>{"3|Tag|checksum"});
}

}  // namespace
