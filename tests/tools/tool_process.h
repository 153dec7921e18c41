// Running wifi-fw-config as a user would, from any thread: its exit status
// and its standard output and error, byte for byte.
#pragma once

#include <string>
#include <vector>

namespace tool_test {

struct Outcome {
  int status;  // the exit status; -1 when killed or not run
  std::string out, err;
};

// Runs the tool with args, standard input from /dev/null, standard output
// to a pipe, or to the file stdout_path opened for writing when given. A
// run that has not ended after 20 seconds is killed.
Outcome run_tool(const std::vector<std::string>& args, const char* stdout_path = nullptr);

// The same for program, found on PATH.
Outcome run_program(const std::string& program, const std::vector<std::string>& args,
                    const char* stdout_path = nullptr);

}  // namespace tool_test
