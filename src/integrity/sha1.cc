// The SHA-1 of a file, streamed in 1024-byte reads.

#include "integrity/sha1.h"

#include <optional>
#include <string>

#include "authenticity/file_digests.h"
#include "integrity/hex.h"
#include "log.h"
#include "no_throw.h"
#include "ostrel_wifi_firmware_config.h"
#include "platform/file.h"
#include "platform/unique_fd.h"

namespace wifi_config {

std::optional<std::string> file_sha1(const std::string& path) {
  signed_set::FileDigester digester(/*with_sha256=*/false);
  // Symbolic links are followed here: these are the listed config files,
  // whose names the config-info file fixes.
  const platform::UniqueFd fd(platform::open_for_reading(path.c_str(), /*follow_symlinks=*/true));
  // A failed open shows up as a failed first read, so that an unopenable
  // and an unreadable file are reported alike.
  signed_set::FileDigests digests;
  switch (digester.digest(fd.get(), &digests)) {
    case signed_set::DigestOutcome::kDone:
      return encode_hex(digests.sha1);
    case signed_set::DigestOutcome::kReadFailed:
      log_error("read error for file: %s", path.c_str());
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

}  // namespace wifi_config

OSTREL_WIFI_EXPORT std::optional<std::string> calc_file_sha1checksum(const std::string& path) {
  return wifi_config::run_without_throwing<std::optional<std::string>>(
      "calc_file_sha1checksum", std::nullopt, [&] { return wifi_config::file_sha1(path); });
}
