/*
 * Builds config sets on disk, runs the tool as a child process, and turns what a run leaves behind
 * into values a test can compare. run() is start() followed by finish(): the child writes its
 * output to files in a temporary directory that the Running owns, and finish() reads them after
 * the child has ended, so the Running must live until then. tree_of() turns a directory into a
 * map, and tree_digest() reduces that map to one hash. For runs under strace, traced_environment()
 * supplies the extra variables and calls_of() splits the trace into calls.
 */
#include "install_support.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "files.h"
#include "signed_set.h"

// POSIX names no header that declares environ, so the program does it.
extern char** environ;

namespace install_test {
namespace fs = std::filesystem;
using test_support::TempDir;

// Nothing is removed from dir first: files of an earlier set stay, and so does its signature file
// when signed_set is false. Callers that need a clean set empty dir themselves.
void write_set(const std::string& dir, std::optional<uint32_t> version, const Files& files,
               bool signed_set) {
  std::vector<test_support::SignedEntry> entries;
  for (const auto& [name, content] : files) {
    test_support::write_file(dir + name, content);
    // The checksums are read back from the disk, so the file has to be written before this.
    entries.push_back({name, test_support::sha1sum_of(dir + name),
                       test_support::sha256sum_of(dir + name), content.size()});
  }
  const std::string info = test_support::encode_signed_config_info(version, entries);
  test_support::write_file(dir + kConfigInfoFileName, info);
  if (signed_set) {
    // The signature covers exactly the bytes in info, the same string that was written to the
    // config-info file.
    test_support::write_file(dir + kConfigInfoFileName + ".sig",
                             test_support::encode_signatures(
                                 {test_support::signature_by(test_support::trusted_key(), info)}));
  }
}

std::string expand(std::string text,
                   const std::vector<std::pair<std::string, std::string>>& values) {
  for (const auto& [name, value] : values) {
    // Each search starts again at the beginning of text, so a value must not contain its own name,
    // or the loop would not end. A value may contain a name that comes later in values, which is
    // then replaced in turn.
    for (size_t at; (at = text.find(name)) != std::string::npos;)
      text.replace(at, name.size(), value);
  }
  return text;
}

void trust(const std::string& keys_dir) {
  test_support::write_file(keys_dir + "vendor.pem", test_support::trusted_key().public_pem());
}

Tree tree_of(const std::string& dir, bool with_modes) {
  Tree tree;
  std::error_code error;
  // symlink_status() does not follow the last part of the path, so a link given without a trailing
  // slash yields an empty tree, as a missing dir does.
  if (!fs::is_directory(fs::symlink_status(dir, error))) return tree;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    const std::string path = fs::relative(entry.path(), dir).string();
    const fs::file_status status = entry.symlink_status();
    std::string what;
    if (fs::is_symlink(status)) {
      what = "link -> " + fs::read_symlink(entry.path()).string();
    } else if (fs::is_directory(status)) {
      what = "dir";
    } else {
      what = "file " + test_support::read_file(entry.path().string());
    }
    if (with_modes) {
      struct stat st;
      lstat(entry.path().c_str(), &st);
      char mode[16];
      // The mask keeps the setuid, setgid and sticky bits and drops the file type, so a directory
      // of mode 0750 becomes "0750 dir".
      snprintf(mode, sizeof mode, "%04o ", static_cast<unsigned>(st.st_mode & 07777));
      what = mode + what;
    }
    tree[path] = what;
  }
  return tree;
}

std::string tree_digest(const std::string& dir) {
  std::string serialized;
  for (const auto& [path, what] : tree_of(dir, /*with_modes=*/true)) {
    // The lengths mark where each path and each content ends, so two different trees cannot
    // serialize alike. A directory "a" of mode 0755 gives "1:a8:0755 dir".
    serialized +=
        std::to_string(path.size()) + ":" + path + std::to_string(what.size()) + ":" + what;
  }
  const TempDir scratch;
  test_support::write_file(scratch / "tree", serialized);
  return test_support::sha256sum_of(scratch / "tree");
}

std::set<std::string> names_in(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
  return names;
}

Running start(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  Running running;
  // Held by pointer, so the directory stays in place when the Running is returned to the caller.
  running.capture = std::make_unique<TempDir>();
  const std::string out = *running.capture / "out", err = *running.capture / "err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<std::string> words = argv, variables = env;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    // The name keeps its "=", so an extra "A=1" replaces an inherited "A=2" but leaves "AB=3"
    // alone.
    const std::string name = std::string(*variable).substr(0, std::string(*variable).find('=') + 1);
    bool replaced = false;
    for (const std::string& extra : env)
      replaced = replaced || extra.compare(0, name.size(), name) == 0;
    if (!replaced) variables.push_back(*variable);
  }
  std::vector<char*> args, environment;
  // These pointers lead into words and variables, so both vectors must be complete by now; growing
  // them later could move the strings.
  for (std::string& word : words) args.push_back(word.data());
  for (std::string& variable : variables) environment.push_back(variable.data());
  args.push_back(nullptr);
  environment.push_back(nullptr);
  const int spawned =
      posix_spawnp(&running.pid, args[0], &actions, nullptr, args.data(), environment.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    // posix_spawnp() returns the error number instead of setting errno. A pid of -1 tells finish()
    // that there is no child to wait for.
    running.pid = -1;
    running.spawn_error = "cannot run " + argv[0] + ": " + strerror(spawned);
  }
  return running;
}

Outcome finish(Running& running, int timeout_seconds) {
  Outcome outcome;
  if (running.pid == -1) {
    outcome.err = running.spawn_error;
    return outcome;
  }
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
  // With WNOHANG, waitpid() returns 0 while the child still runs, so this polls every 2 ms until
  // it ends or the deadline passes.
  while (waitpid(running.pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(running.pid, SIGKILL);
      // The killed child is still reaped, and its status then records SIGKILL: the Outcome has
      // signal 9 and keeps status -1.
      waitpid(running.pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // The system may give a reaped pid to another process, so it is forgotten here.
  running.pid = -1;
  if (WIFEXITED(status)) outcome.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
  outcome.out = test_support::read_file(*running.capture / "out");
  outcome.err = test_support::read_file(*running.capture / "err");
  return outcome;
}

Outcome run(const std::vector<std::string>& argv, const std::vector<std::string>& env,
            int timeout_seconds) {
  Running running = start(argv, env);
  return finish(running, timeout_seconds);
}

Outcome tool(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {WIFI_FW_CONFIG};
  argv.insert(argv.end(), args.begin(), args.end());
  return run(argv);
}

std::vector<std::string> traced_environment() {
  const char* options = getenv("ASAN_OPTIONS");
  // A later option overrides an earlier one, so detect_leaks=0 goes last, after whatever the
  // caller's environment already sets.
  return {std::string("ASAN_OPTIONS=") + (options != nullptr ? options : "") + ":detect_leaks=0"};
}

std::vector<Call> calls_of(const std::string& trace) {
  std::vector<Call> calls;
  for (size_t start = 0; start < trace.size();) {
    // The last line may lack a newline; find() then returns npos, and the minimum takes the end of
    // the trace instead.
    const size_t end = std::min(trace.find('\n', start), trace.size());
    const std::string line = trace.substr(start, end - start);
    start = end + 1;
    // The pid is padded with spaces to a width of its own.
    const size_t name_start = line.find_first_not_of(' ', line.find(' '));
    // The search for the result runs from the right, since an argument may itself contain ") = ".
    // From `12 openat(AT_FDCWD, "x") = 3` come the name openat, the arguments `AT_FDCWD, "x"` and
    // the result 3.
    const size_t open = line.find('('), equals = line.rfind(") = ");
    if (name_start == std::string::npos || open == std::string::npos ||
        equals == std::string::npos || open < name_start) {
      continue;  // "+++ exited with 0 +++", a signal, or a call cut short ("= ?")
    }
    calls.push_back({line.substr(name_start, open - name_start),
                     line.substr(open + 1, equals - open - 1), line.substr(equals + 4)});
  }
  return calls;
}

}  // namespace install_test
