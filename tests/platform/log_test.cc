#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/log.h"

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
    platform::log_print(platform::kLogError, "Tag", "read error for file: %s", "/x");
    platform::log_print(platform::kLogDebug, "Tag", "%d", 3);
    for (int priority : {2, 4, 5, 7, 0, 9}) platform::log_print(priority, "T", "p");
  });
  EXPECT_EQ(out,
            "E Tag: read error for file: /x\n"
            "D Tag: 3\n"
            "V T: p\nI T: p\nW T: p\nF T: p\n? T: p\n? T: p\n");
}

TEST(LogTest, LeavesErrnoAsItWasEvenWhenTheWriteFails) {
  const int saved = dup(STDERR_FILENO);
  close(STDERR_FILENO);
  errno = EXDEV;
  platform::log_print(platform::kLogError, "Tag", "lost");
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
    platform::set_log_sink(record);
    platform::log_print(platform::kLogError, "Tag", "%s is %s", "a", "b");
    platform::set_log_sink(nullptr);
    platform::log_print(platform::kLogDebug, "Tag", "back");
  });
  EXPECT_EQ(g_received, std::vector<std::string>{"6|Tag|a is b"});
  EXPECT_EQ(out, "D Tag: back\n");
}

}  // namespace
