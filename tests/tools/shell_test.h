// A fixture for tests that run wifi-fw-config and openssl through the shell,
// their output kept in regular files of a scratch directory (OpenSSL 3.0's
// one-shot Ed25519 cannot read a pipe). Needs WIFI_FW_CONFIG, the tool's
// path.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "files.h"

namespace tool_test {

struct Outcome {
  int status;
  std::string out, err;
};

class ShellTest : public ::testing::Test {
 protected:
  // A shell command line; its exit status (-1 when it did not exit).
  Outcome shell(const std::string& command) {
    const std::string out = work_ / "out", err = work_ / "err";
    const int status = system(("(" + command + ") >'" + out + "' 2>'" + err + "'").c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, test_support::read_file(out),
            test_support::read_file(err)};
  }
  Outcome tool(const std::string& args) { return shell("'" WIFI_FW_CONFIG "' " + args); }
  // An openssl command line that must succeed.
  void openssl(const std::string& args) {
    const Outcome r = shell("openssl " + args);
    ASSERT_EQ(r.status, 0) << args << ": " << r.err;
  }

  test_support::TempDir work_;
};

}  // namespace tool_test
