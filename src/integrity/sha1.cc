// The SHA-1 of a file, streamed in 1024-byte reads.

#include "integrity/sha1.h"

#include <string>

#include "common/file_digests.h"
#include "common/hex.h"
#include "log.h"
#include "ostrel_wifi_firmware_config.h"
#include "platform/file.h"
#include "platform/unique_fd.h"

namespace ostrel_wifi::integrity {

StatusOr<std::string> file_sha1(const std::string& path) {
  ostrel_wifi::common::FileDigester digester(ostrel_wifi::common::kIntegrityDigests);
  // Symbolic links are followed here: these are the listed config files,
  // whose names the config-info file fixes.
  const ostrel_wifi::platform::UniqueFd fd(
      ostrel_wifi::platform::open_for_reading(path.c_str(), /*follow_symlinks=*/true));
  // A failed open shows up as a failed first read, so that an unopenable
  // and an unreadable file are reported alike.
  ostrel_wifi::common::FileDigests digests;
  const ostrel_wifi::common::DigestOutcome outcome = digester.digest(fd.get(), &digests);
  if (outcome == ostrel_wifi::common::DigestOutcome::kDone) {
    return common::encode_hex(digests.sha1);
  }
  if (outcome == ostrel_wifi::common::DigestOutcome::kReadFailed) {
    return unreadable(OSTREL_WIFI_CHECK_FILE_UNREADABLE, path);
  }
  return no_sha1(OSTREL_WIFI_CHECK_FILE_UNREADABLE, path);
}

Status no_sha1(int reason, const std::string& path) {
  return file_failure(reason, FileVerdict::kUnreadable, "failed to get sha1checksum for %s",
                      path.c_str());
}

Status unreadable(int reason, const std::string& path) {
  log_error("read error for file: %s", path.c_str());
  return no_sha1(reason, path);
}

}  // namespace ostrel_wifi::integrity
