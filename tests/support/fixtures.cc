/*
 * Produces the library's input and the log lines expected from it. The capture sink is a plain
 * function, so the lines live in globals shared by successive LogCapture objects, under a mutex;
 * two captures alive together would clear each other's lines and remove each other's sink.
 */
#include "fixtures.h"

#include <cstring>
#include <mutex>

#include "files.h"
#include "ostrel_wifi_firmware_config.h"

namespace test_support {

std::string encode_config_info(std::optional<uint32_t> version, const std::vector<Entry>& entries) {
  FirmwareConfigInfo info;
  // Tests presence, not value: a version of 0 is still set, and a missing one leaves the field
  // unset.
  if (version) info.set_config_version(*version);
  for (const Entry& e : entries) {
    ConfigFile* file = info.add_config_files();
    file->set_file_name(e.file_name);
    if (e.sha1_checksum) file->set_sha1_checksum(*e.sha1_checksum);
  }
  return info.SerializeAsString();
}

namespace {

std::mutex g_lines_mutex;
std::vector<std::string> g_lines;

char letter(int priority) {
  switch (priority) {
    case OSTREL_WIFI_LOG_DEBUG: return 'D';
    case OSTREL_WIFI_LOG_WARNING: return 'W';
    case OSTREL_WIFI_LOG_ERROR: return 'E';
    default: return '?';
  }
}

void capture(int priority, const char* tag, const char* message) {
  std::lock_guard<std::mutex> lock(g_lines_mutex);
  g_lines.push_back(std::string(1, letter(priority)) + " " + tag + ": " + message);
}

}  // namespace

LogCapture::LogCapture() {
  {
    // Drops what an earlier capture left before the sink can add new lines.
    std::lock_guard<std::mutex> lock(g_lines_mutex);
    g_lines.clear();
  }
  set_ostrel_wifi_log_sink(capture);
}

// The lines stay in the global until the next capture begins, but can no longer be reached through
// this object.
LogCapture::~LogCapture() { set_ostrel_wifi_log_sink(nullptr); }

std::vector<std::string> LogCapture::lines() const {
  std::lock_guard<std::mutex> lock(g_lines_mutex);
  // Copied while the lock is held, so later logging does not change the caller's result.
  return g_lines;
}

std::string error_line(const std::string& message) { return "E WiFiFirmwareConfigLib: " + message; }
std::string debug_line(const std::string& message) { return "D WiFiFirmwareConfigLib: " + message; }

std::string digests_line(const std::string& path) {
  return debug_line("The checksums of file: " + path + " are sha256 " + sha256sum_of(path) +
                    " sha1 " + sha1sum_of(path));
}

// error is an errno value; its strerror text becomes part of the expected line.
std::string read_error_line(const std::string& path, int error) {
  return error_line("wifi firmware config info file in " + path +
                    " read error: " + strerror(error) + ".");
}

}  // namespace test_support
