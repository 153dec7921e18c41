// For the tests of `wifi-fw-config install`: config sets on disk, signed
// by trusted_key(), the tool run as a separate program, and directory trees
// compared whole.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "files.h"

namespace install_test {

// A set's listed files: name ("wlan/board.bin") to content.
using Files = std::map<std::string, std::string>;

// Writes files into dir (ending in "/"), then their config-info file at
// version (none when unset), listing them in name order with their SHA-1
// and SHA-256, and, when signed, its signature file by trusted_key().
void write_set(const std::string& dir, std::optional<uint32_t> version, const Files& files,
               bool signed_set = true);

// Text with each name replaced by its value.
std::string expand(std::string text,
                   const std::vector<std::pair<std::string, std::string>>& values);

// Puts trusted_key()'s public key into keys_dir as vendor.pem.
void trust(const std::string& keys_dir);

// Every entry below dir, by its path relative to dir: "dir", "link -> ..."
// or "file " and the content; with_modes, each also with its permission
// bits. Does not follow links. Empty for a dir that does not exist.
using Tree = std::map<std::string, std::string>;
Tree tree_of(const std::string& dir, bool with_modes = false);

// The SHA-256 of tree_of(dir, with_modes = true), every path, mode, link
// and content, serialized: the tree byte for byte.
std::string tree_digest(const std::string& dir);

// The names in dir.
std::set<std::string> names_in(const std::string& dir);

struct Outcome {
  int status = -1;  // the exit status, or -1 when it did not exit
  int signal = 0;   // the signal that ended it, or 0
  std::string out, err;
};

// A program started, its output kept in files of its own.
struct Running {
  pid_t pid = -1;
  std::string spawn_error;
  std::unique_ptr<test_support::TempDir> capture;
};

// Starts argv[0] (found on PATH) with standard input from /dev/null and the
// extra environment variables env ("NAME=value").
Running start(const std::vector<std::string>& argv, const std::vector<std::string>& env = {});

// Waits for it to end; one that has not ended after timeout_seconds is
// killed.
Outcome finish(Running& running, int timeout_seconds = 60);

// Starts argv and waits for it.
Outcome run(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
            int timeout_seconds = 60);

// The tool, run with args.
Outcome tool(const std::vector<std::string>& args);

// The extra environment of a run under strace: LeakSanitizer (in the
// sanitizer builds) cannot work under ptrace, and would start a process of
// its own, so it is turned off.
// A call of a trace made with strace -f -y: "PID name(args) = result".
struct Call {
  std::string name, args, result;
};

// The complete calls of a trace, in order; exits, signals and calls cut
// short are left out.
std::vector<Call> calls_of(const std::string& trace);

std::vector<std::string> traced_environment();

}  // namespace install_test
