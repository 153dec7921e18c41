// The SHA-1 of a file, streamed through one 1024-byte buffer.

#include "integrity/sha1.h"

#include <openssl/sha.h>

#include <cstring>
#include <optional>
#include <string>

#include "integrity/hex.h"
#include "log.h"
#include "no_throw.h"
#include "ostrel_wifi_firmware_config.h"
#include "platform/file.h"
#include "platform/unique_fd.h"

namespace {

// The read block is part of the contract: files are read in requests of
// exactly this size.
constexpr size_t kReadBlockSize = 1024;

// OpenSSL 3 deprecates the SHA1_* calls in favour of EVP. They are kept
// deliberately: they work on a context that the caller owns, allocate
// nothing, and each reports failure by returning 0. The deprecation
// warning is silenced for these three calls only.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
bool sha1_init(SHA_CTX* ctx) { return SHA1_Init(ctx) != 0; }
bool sha1_update(SHA_CTX* ctx, const void* data, size_t size) {
  return SHA1_Update(ctx, data, size) != 0;
}
bool sha1_final(unsigned char* digest, SHA_CTX* ctx) { return SHA1_Final(digest, ctx) != 0; }
#pragma GCC diagnostic pop

}  // namespace

namespace wifi_config {

std::optional<std::string> file_sha1(const std::string& path) {
  SHA_CTX ctx;
  memset(&ctx, 0, sizeof ctx);
  if (!sha1_init(&ctx)) return std::nullopt;

  // Symbolic links are followed here: these are the listed config files,
  // whose names the config-info file fixes.
  platform::UniqueFd fd(platform::open_for_reading(path.c_str(), /*follow_symlinks=*/true));

  // A failed open shows up as a failed first read, so that an unopenable
  // and an unreadable file are reported alike.
  unsigned char buffer[kReadBlockSize];
  memset(buffer, 0, sizeof buffer);
  for (;;) {
    const ssize_t n = platform::read_some(fd.get(), buffer, sizeof buffer);
    if (n == -1) {
      wifi_config::log_error("read error for file: %s", path.c_str());
      return std::nullopt;
    }
    if (n == 0) break;
    if (!sha1_update(&ctx, buffer, static_cast<size_t>(n))) return std::nullopt;
  }

  unsigned char digest[SHA_DIGEST_LENGTH];
  memset(digest, 0, sizeof digest);
  if (!sha1_final(digest, &ctx)) return std::nullopt;
  return encode_hex(digest, sizeof digest);
}

}  // namespace wifi_config

OSTREL_WIFI_EXPORT std::optional<std::string> calc_file_sha1checksum(const std::string& path) {
  return wifi_config::run_without_throwing<std::optional<std::string>>(
      "calc_file_sha1checksum", std::nullopt, [&] { return wifi_config::file_sha1(path); });
}
