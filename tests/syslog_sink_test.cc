// ostrel_wifi_syslog_sink against a real syslog(3) receiver. The program
// first enters a private mount namespace, mounts a tmpfs over /dev there
// and binds a datagram socket at /dev/log, where the C library's syslog(3)
// sends; the host's /dev is never touched. Where no namespace can be made
// it exits with kSkipped and says why; as root that is a failure instead.

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files.h"
#include "ostrel_wifi_firmware_config.h"

namespace {

constexpr int kSkipped = 77;  // SKIP_RETURN_CODE in tests/CMakeLists.txt
constexpr char kIdent[] = "syslog-sink-test";
constexpr int kFacility = LOG_LOCAL3;

int g_receiver = -1;

std::string error_text(const char* what) { return std::string(what) + ": " + strerror(errno); }

bool write_text(const char* path, const std::string& text) {
  const int fd = open(path, O_WRONLY | O_CLOEXEC);
  if (fd == -1) return false;
  const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  return written;
}

// Enters a mount namespace of this process's own (in a user namespace of
// its own, unless root) with a fresh /dev. Returns why it could not.
std::string enter_private_dev() {
  const uid_t uid = geteuid();
  const gid_t gid = getegid();
  if (uid == 0) {
    if (unshare(CLONE_NEWNS) != 0) return error_text("unshare(CLONE_NEWNS)");
  } else {
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
      return error_text("unshare(CLONE_NEWUSER | CLONE_NEWNS)");
    }
    if (!write_text("/proc/self/setgroups", "deny") ||
        !write_text("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !write_text("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
      return error_text("mapping root in the user namespace");
    }
  }
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    return error_text("making / private");
  }
  if (mount("tmpfs", "/dev", "tmpfs", MS_NOSUID | MS_NOEXEC, "mode=0755") != 0) {
    return error_text("mounting a tmpfs on /dev");
  }
  return "";
}

// The receiving end of /dev/log.
std::string bind_dev_log() {
  g_receiver = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (g_receiver == -1) return error_text("socket");
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  strcpy(address.sun_path, "/dev/log");
  if (bind(g_receiver, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    return error_text("binding /dev/log");
  }
  return "";
}

struct Message {
  int pri;           // facility | severity
  std::string text;  // after the time stamp: "<ident>: <text>"
};

// Every datagram that has arrived; waits up to two seconds for the first.
std::vector<Message> received() {
  std::vector<Message> messages;
  pollfd ready = {g_receiver, POLLIN, 0};
  if (poll(&ready, 1, 2000) != 1) return messages;
  static const std::regex kFormat(R"(<(\d+)>[A-Z][a-z]{2} [ \d]\d \d\d:\d\d:\d\d ([^]*))");
  char buffer[8192];
  for (ssize_t n; (n = recv(g_receiver, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;) {
    const std::string datagram(buffer, n);
    std::smatch parts;
    if (std::regex_match(datagram, parts, kFormat)) {
      messages.push_back({std::stoi(parts[1]), parts[2]});
    } else {
      messages.push_back({-1, datagram});
    }
  }
  return messages;
}

bool operator==(const Message& a, const Message& b) { return a.pri == b.pri && a.text == b.text; }

void PrintTo(const Message& m, std::ostream* out) {
  *out << "<" << m.pri << "> \"" << m.text << "\"";
}

Message expected(int severity, const std::string& text) {
  return {kFacility | severity, std::string(kIdent) + ": " + text};
}

TEST(SyslogSinkTest, SendsTagAndMessageAtTheSeverityOfThePriority) {
  const struct {
    int priority;
    int severity;
  } cases[] = {
      {OSTREL_WIFI_LOG_ERROR, LOG_ERR},
      {OSTREL_WIFI_LOG_DEBUG, LOG_DEBUG},
      {2, LOG_DEBUG},
      {4, LOG_INFO},
      {5, LOG_WARNING},
      {7, LOG_CRIT},
      {0, LOG_NOTICE},
      {8, LOG_NOTICE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.priority);
    errno = EXDEV;
    ostrel_wifi_syslog_sink(c.priority, "Tag", "read error for file: /x %s%n");
    EXPECT_EQ(errno, EXDEV);
    EXPECT_EQ(received(),
              std::vector<Message>{expected(c.severity, "Tag: read error for file: /x %s%n")});
  }
}

TEST(SyslogSinkTest, EscapesControlBytesAsOnStandardError) {
  ostrel_wifi_syslog_sink(OSTREL_WIFI_LOG_ERROR, "Tag", "file: /ota/x\nE Tag: forged\x1b[2K\\");
  EXPECT_EQ(received(), std::vector<Message>{
                            expected(LOG_ERR, "Tag: file: /ota/x\\nE Tag: forged\\x1b[2K\\\\")});
}

// As a daemon would use it: the library's own lines, both priorities.
TEST(SyslogSinkTest, TakesTheLibrarysLinesOnceInstalled) {
  test_support::TempDir dir;
  // Version 7 and one entry: "a.bin" with the SHA-1 of "abc".
  test_support::write_file(dir / "ostrel_wifi_firmware_config_info.pb",
                           std::string("\x08\x07\x12\x31\x0a\x05"
                                       "a.bin\x12\x28"
                                       "a9993e364706816aba3e25717850c26c9cd0d89d"));
  test_support::write_file(dir / "a.bin", "abc");
  set_ostrel_wifi_log_sink(ostrel_wifi_syslog_sink);
  const bool intact = verify_ostrel_vendor_wifi_config_integrity(dir.path().c_str());
  const uint32_t version = get_ostrel_vendor_wifi_config_version("/nonexistent-dir/");
  set_ostrel_wifi_log_sink(nullptr);
  EXPECT_TRUE(intact);
  EXPECT_EQ(version, kNoConfigVersion);
  EXPECT_EQ(
      received(),
      (std::vector<Message>{
          expected(LOG_DEBUG, "WiFiFirmwareConfigLib: The checksum of file: " + dir.path() +
                                  "a.bin is a9993e364706816aba3e25717850c26c9cd0d89d"),
          expected(LOG_ERR, "WiFiFirmwareConfigLib: wifi firmware config info file in "
                            "/nonexistent-dir/ostrel_wifi_firmware_config_info.pb read error: "
                            "No such file or directory."),
      }));
}

}  // namespace

int main(int argc, char** argv) {
  std::string why = enter_private_dev();
  if (why.empty()) why = bind_dev_log();
  if (!why.empty()) {
    if (geteuid() == 0) {
      fprintf(stderr, "syslog_sink_test: as root, no private /dev/log: %s\n", why.c_str());
      return 1;
    }
    printf("syslog_sink_test: skipped, no private /dev/log can be made here: %s\n", why.c_str());
    return kSkipped;
  }
  // The identity and facility are the program's, as for any daemon.
  openlog(kIdent, 0, kFacility);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
