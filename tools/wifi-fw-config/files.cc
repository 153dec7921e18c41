/*
 * Opens, reads, parses and digests the files the commands name, and turns failures into short
 * reasons. Config-info files are opened without following a final symbolic link, while listed
 * files are opened through links. The why_ functions return the reason as text, the config-info
 * readers print it with say() and return nothing, and digests_of() fails silently. Standard input
 * can be parsed directly or copied to a temporary file where a path is needed.
 */
#include "files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli.h"
#include "common/small_files.h"
#include "layers.h"
#include "platform/file.h"
#include "platform/unique_fd.h"

namespace wifi_fw_config {

std::string reason(int error) {
  if (error == EINVAL || error == ENXIO) return "not a regular file";
  return strerror(error);
}

// The library's own open: the answer cannot differ from its read.
std::string why_unreadable(const std::string& path) {
  const platform::UniqueFd fd(platform::open_for_reading(path.c_str(), /*follow_symlinks=*/true));
  return fd.get() == -1 ? reason(errno) : std::string();
}

std::string why_not_loadable(const std::string& path) {
  const platform::UniqueFd fd(platform::open_for_reading(path.c_str(), /*follow_symlinks=*/false));
  if (fd.get() == -1) return reason(errno);
  struct stat status;
  if (fstat(fd.get(), &status) != 0) return reason(errno);
  // A file of exactly kMaxConfigInfoFileSize bytes passes; one byte more is refused. The cast
  // avoids comparing the signed st_size with an unsigned limit.
  if (static_cast<unsigned long long>(status.st_size) > kMaxConfigInfoFileSize) {
    return strerror(EFBIG);
  }
  return std::string();
}

std::optional<std::string> read_config_info_bytes(const std::string& file) {
  std::string bytes;
  // Only the exact name "-" selects standard input; "./-" goes to the path branch.
  const bool read = file == "-" ? common::read_config_info_from(STDIN_FILENO, &bytes)
                                : common::read_config_info_file(AT_FDCWD, file.c_str(), &bytes);
  if (!read) {
    say(file + ": " + reason(errno));
    return std::nullopt;
  }
  return bytes;
}

std::optional<FirmwareConfigInfo> load_config_info(const std::string& path) {
  if (path == "-") {
    const std::optional<std::string> bytes = read_config_info_bytes(path);
    if (!bytes) return std::nullopt;
    FirmwareConfigInfo info;
    if (info.ParseFromString(*bytes)) return info;
    say(path + ": not a config-info file");
    return std::nullopt;
  }
  // Asked before reading, so that a missing file, a link or an oversized file gets its own reason
  // instead of the general line at the end.
  if (const std::string why = why_not_loadable(path); !why.empty()) {
    say(path + ": " + why);
    return std::nullopt;
  }
  // Read as the library's loader reads it, whose line would only repeat
  // the tool's.
  std::string bytes;
  FirmwareConfigInfo info;
  // The parse runs only after a successful read, so partial bytes are never taken for a config.
  if (common::read_config_info_file(AT_FDCWD, path.c_str(), &bytes) &&
      info.ParseFromString(bytes)) {
    return info;
  }
  say(path + ": not a config-info file");
  return std::nullopt;
}

// Prints nothing on failure, so the caller has to report it. The digester belongs to the caller
// and is only borrowed.
std::optional<common::FileDigests> digests_of(const std::string& path,
                                              common::FileDigester* digester) {
  const platform::UniqueFd fd(platform::open_for_reading(path.c_str(), /*follow_symlinks=*/true));
  common::FileDigests digests;
  if (fd.get() == -1 || digester->digest(fd.get(), &digests) != common::DigestOutcome::kDone) {
    return std::nullopt;
  }
  return digests;
}

namespace {

// Standard input, kept whole: nothing, with *why, when it cannot be read or
// kept.
StdinCopy keep_standard_input(std::string* why) {
  StdinCopy stdin_copy(tmpfile(), fclose);
  if (!stdin_copy) {
    *why = std::string("cannot keep it: ") + strerror(errno);
    // The deleter is a function pointer, so even an empty StdinCopy must be given fclose.
    return StdinCopy(nullptr, fclose);
  }
  char buffer[65536];
  size_t n;
  // fread returns a short count before it returns 0: 70000 bytes arrive as 65536, then 4464, then
  // 0. That 0 means either end of input or an error, which ferror tells apart after the loop.
  while ((n = fread(buffer, 1, sizeof buffer, stdin)) > 0) {
    if (fwrite(buffer, 1, n, stdin_copy.get()) != n) {
      *why = std::string("cannot keep it: ") + strerror(errno);
      return StdinCopy(nullptr, fclose);
    }
  }
  if (ferror(stdin)) {
    *why = strerror(errno);
    return StdinCopy(nullptr, fclose);
  }
  // Bytes still in the stdio buffer are invisible to whoever reads the file by its path, and a
  // full disk may show up only at this flush.
  if (fflush(stdin_copy.get()) != 0) {
    *why = std::string("cannot keep it: ") + strerror(errno);
    return StdinCopy(nullptr, fclose);
  }
  return stdin_copy;
}

}  // namespace

std::optional<std::string> path_to_read(const std::string& file, StdinCopy* stdin_copy,
                                        std::string* why) {
  if (file != "-") return file;
  *stdin_copy = keep_standard_input(why);
  if (!*stdin_copy) return std::nullopt;
  // The path refers to the descriptor held by *stdin_copy, so the caller must keep that alive
  // until the reading is done; closing it deletes the temporary file.
  return platform::descriptor_path(fileno(stdin_copy->get()));
}

}  // namespace wifi_fw_config
