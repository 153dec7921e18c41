#include "files.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "cli.h"
#include "platform/file.h"
#include "platform/unique_fd.h"

namespace files {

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
  if (static_cast<unsigned long long>(status.st_size) > kMaxConfigInfoFileSize) {
    return strerror(EFBIG);
  }
  return std::string();
}

std::optional<FirmwareConfigInfo> load_config_info(const std::string& path) {
  if (const std::string why = why_not_loadable(path); !why.empty()) {
    cli::say(path + ": " + why);
    return std::nullopt;
  }
  std::optional<FirmwareConfigInfo> info =
      cli::with_library_errors_withheld([&path] { return get_firmware_config_info(path); });
  if (!info) cli::say(path + ": not a config-info file");
  return info;
}

std::optional<signed_set::FileDigests> digests_of(const std::string& path,
                                                  signed_set::FileDigester* digester) {
  const platform::UniqueFd fd(platform::open_for_reading(path.c_str(), /*follow_symlinks=*/true));
  signed_set::FileDigests digests;
  if (fd.get() == -1 || digester->digest(fd.get(), &digests) != signed_set::DigestOutcome::kDone) {
    return std::nullopt;
  }
  return digests;
}

}  // namespace files
