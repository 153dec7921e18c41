/*
 * Starts a child program, collects its standard output and error in memory and gives back its exit
 * status. run_program sets up two pipes and the child's descriptors, spawns it, closes its own
 * write ends, lets drain read until both pipes end, and then reaps the child. drain polls both
 * pipes together, so a child that fills one while the other is quiet does not stall. When drain
 * gives up, the child is killed before the wait and the status stays -1, though the text read so
 * far is kept.
 */
#include "tool_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace tool_test {
namespace {

constexpr int kDeadlineMs = 20000;

// A pipe whose ends no other thread's child inherits.
struct Pipe {
  int fds[2] = {-1, -1};
  Pipe() {
    if (pipe2(fds, O_CLOEXEC) != 0) fds[0] = fds[1] = -1;
  }
  ~Pipe() {
    for (int fd : fds) {
      if (fd != -1) close(fd);
    }
  }
  void close_write() {
    close(fds[1]);
    fds[1] = -1;
  }
};

long long now_ms() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000LL + t.tv_nsec / 1000000;
}

// Reads both pipes to their ends, or until the deadline; false then.
bool drain(Pipe* out, Pipe* err, std::string* out_text, std::string* err_text) {
  const long long deadline = now_ms() + kDeadlineMs;
  pollfd polled[2] = {{out->fds[0], POLLIN, 0}, {err->fds[0], POLLIN, 0}};
  std::string* texts[2] = {out_text, err_text};
  int open_ends = 2;
  while (open_ends > 0) {
    const long long left = deadline - now_ms();
    if (left <= 0) return false;
    const int ready = poll(polled, 2, static_cast<int>(left));
    if (ready < 0 && errno != EINTR) return false;
    for (int i = 0; i < 2; ++i) {
      if (polled[i].fd < 0 || polled[i].revents == 0) continue;  // a negative fd: at its end
      char buffer[65536];
      const ssize_t n = read(polled[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        texts[i]->append(buffer, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        polled[i].fd = -1;
        --open_ends;
      }
    }
  }
  return true;
}

}  // namespace

Outcome run_program(const std::string& program, const std::vector<std::string>& args,
                    const char* stdout_path) {
  Outcome outcome = {-1, "", ""};
  Pipe out, err;
  if (out.fds[0] == -1 || err.fds[0] == -1) return outcome;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (stdout_path != nullptr) {
    posix_spawn_file_actions_addopen(&actions, 1, stdout_path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  } else {
    // dup2 makes a copy without close-on-exec, so descriptor 1 survives the exec while the pipe
    // ends opened with O_CLOEXEC vanish from the child.
    posix_spawn_file_actions_adddup2(&actions, out.fds[1], 1);
  }
  posix_spawn_file_actions_adddup2(&actions, err.fds[1], 2);
  std::vector<std::string> words = {program};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t pid;
  const int spawned = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return outcome;
  // A pipe reports its end once no write end is open anywhere. If the parent kept its own, read
  // would not return 0 and a finished child would still run into the deadline.
  out.close_write();
  err.close_write();
  const bool drained = drain(&out, &err, &outcome.out, &outcome.err);
  if (!drained) kill(pid, SIGKILL);
  int wstatus = 0;
  while (waitpid(pid, &wstatus, 0) == -1 && errno == EINTR) {
  }
  // A child ended by a signal closes its pipes too, so drained alone does not prove an exit.
  if (drained && WIFEXITED(wstatus)) outcome.status = WEXITSTATUS(wstatus);
  return outcome;
}

Outcome run_tool(const std::vector<std::string>& args, const char* stdout_path) {
  return run_program(WIFI_FW_CONFIG, args, stdout_path);
}

}  // namespace tool_test
