/*
 * Forks a child to run the body and carries its text back through a pipe, while the parent polls
 * against a fixed end time. The text counts only when the pipe reached end of file and the child
 * exited with 0.
 */
#include "deadline.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace test_support {

std::optional<std::string> run_with_deadline(const std::function<std::string()>& body,
                                             std::chrono::milliseconds deadline) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) throw std::runtime_error("pipe failed");
  const pid_t child = fork();
  if (child == -1) throw std::runtime_error("fork failed");
  if (child == 0) {
    close(pipe_fds[0]);
    const std::string text = body();
    for (size_t done = 0; done < text.size();) {
      const ssize_t n = write(pipe_fds[1], text.data() + done, text.size() - done);
      if (n <= 0) _exit(1);
      done += static_cast<size_t>(n);
    }
    // _exit leaves the parent's exit handlers and stdio buffers, copied by fork, unrun and
    // unflushed.
    _exit(0);
  }
  // While the parent held this write end, read could never report end of file.
  close(pipe_fds[1]);

  const auto end = std::chrono::steady_clock::now() + deadline;
  std::string text;
  bool finished = false;
  for (;;) {
    // Recomputed on each pass, so neither signals nor partial output extend the deadline.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    pollfd p = {pipe_fds[0], POLLIN, 0};
    if (left.count() <= 0) break;
    const int ready = poll(&p, 1, static_cast<int>(left.count()));
    if (ready == -1 && errno == EINTR) continue;
    if (ready <= 0) break;
    char buffer[4096];
    const ssize_t n = read(pipe_fds[0], buffer, sizeof buffer);
    if (n <= 0) {
      finished = n == 0;
      break;
    }
    text.append(buffer, static_cast<size_t>(n));
  }
  close(pipe_fds[0]);
  // Killing first keeps waitpid from blocking on a hung child.
  if (!finished) kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  if (!finished || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return text;
}

}  // namespace test_support
