#include "authenticity/file_digests.h"

#include <cstring>

#include "platform/file.h"

namespace signed_set {
namespace {

// The read block: 64 KiB, on the heap since callers' threads may have small
// stacks. Each read feeds both digests, so the cost of a read (a system
// call and two digest calls) is paid once per 64 KiB, and a config file of
// up to 64 KiB takes one read and the end-of-file read. On 100 files of
// 16 KiB (bench/authenticity_bench.cc) this walk costs 1.14 times the
// SHA-1-only integrity check; with 1 KiB reads it cost 1.58 times.
constexpr size_t kReadBlockSize = 64 << 10;

// OpenSSL 3 deprecates the SHA256_* and SHA1_* calls in favour of EVP.
// They are kept deliberately, as for the integrity check's SHA-1: they run
// the same hardware-accelerated code on a context that the caller owns,
// allocate nothing, and each reports failure by returning 0. The
// deprecation warning is silenced for these calls only.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
bool start(SHA256_CTX* sha256, SHA_CTX* sha1) {
  return SHA256_Init(sha256) != 0 && SHA1_Init(sha1) != 0;
}
bool update(SHA256_CTX* sha256, SHA_CTX* sha1, const void* data, size_t size) {
  return SHA256_Update(sha256, data, size) != 0 && SHA1_Update(sha1, data, size) != 0;
}
bool finish(SHA256_CTX* sha256, SHA_CTX* sha1, FileDigests* digests) {
  unsigned char sha256_digest[SHA256_DIGEST_LENGTH];
  unsigned char sha1_digest[SHA_DIGEST_LENGTH];
  if (SHA256_Final(sha256_digest, sha256) == 0 || SHA1_Final(sha1_digest, sha1) == 0) return false;
  digests->sha256.assign(reinterpret_cast<const char*>(sha256_digest), sizeof sha256_digest);
  digests->sha1.assign(reinterpret_cast<const char*>(sha1_digest), sizeof sha1_digest);
  return true;
}
#pragma GCC diagnostic pop

}  // namespace

FileDigester::FileDigester() : buffer_(new unsigned char[kReadBlockSize]) {
  memset(&sha256_, 0, sizeof sha256_);
  memset(&sha1_, 0, sizeof sha1_);
}

DigestOutcome FileDigester::digest(int fd, FileDigests* digests) {
  if (!start(&sha256_, &sha1_)) return DigestOutcome::kDigestFailed;
  for (;;) {
    const ssize_t n = platform::read_some(fd, buffer_.get(), kReadBlockSize);
    if (n == -1) return DigestOutcome::kReadFailed;
    if (n == 0) break;
    if (!update(&sha256_, &sha1_, buffer_.get(), static_cast<size_t>(n))) {
      return DigestOutcome::kDigestFailed;
    }
  }
  return finish(&sha256_, &sha1_, digests) ? DigestOutcome::kDone : DigestOutcome::kDigestFailed;
}

}  // namespace signed_set
