#include "common/file_digests.h"

#include <openssl/sha.h>

#include <cstring>

#include "platform/file.h"
#include "platform/memory_file.h"

namespace ostrel_wifi::common {
namespace {

// A copy is read straight into its writer's buffer, which must take a
// whole request. The read block itself is on the heap, since callers'
// threads may have small stacks.
static_assert(kSignedDigests.block_size + 1 <= platform::MemoryFileWriter::kBufferSize);
static_assert(kIntegrityDigests.block_size + 1 <= platform::MemoryFileWriter::kBufferSize);

// OpenSSL 3 deprecates the SHA*_ calls in favour of EVP. They are kept
// deliberately: they run the same accelerated code on a context that the
// caller owns, allocate nothing, and each reports failure by returning 0.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
struct Contexts {
  SHA256_CTX sha256;
  SHA_CTX sha1;

  bool init(bool with_sha256) {
    return (!with_sha256 || SHA256_Init(&sha256) != 0) && SHA1_Init(&sha1) != 0;
  }
  bool update(bool with_sha256, const unsigned char* data, size_t size) {
    return (!with_sha256 || SHA256_Update(&sha256, data, size) != 0) &&
           SHA1_Update(&sha1, data, size) != 0;
  }
  bool final(bool with_sha256, FileDigests* digests) {
    unsigned char sha256_digest[SHA256_DIGEST_LENGTH];
    unsigned char sha1_digest[SHA_DIGEST_LENGTH];
    if ((with_sha256 && SHA256_Final(sha256_digest, &sha256) == 0) ||
        SHA1_Final(sha1_digest, &sha1) == 0) {
      return false;
    }
    if (with_sha256) {
      digests->sha256.assign(reinterpret_cast<const char*>(sha256_digest), sizeof sha256_digest);
    } else {
      digests->sha256.clear();
    }
    digests->sha1.assign(reinterpret_cast<const char*>(sha1_digest), sizeof sha1_digest);
    return true;
  }
};
#pragma GCC diagnostic pop

}  // namespace

FileDigester::FileDigester(const DigestRules& rules)
    : with_sha256_(rules.with_sha256),
      block_size_(rules.block_size),
      buffer_(new unsigned char[block_size_]) {}

DigestOutcome FileDigester::digest(int fd, FileDigests* digests, platform::MemoryFileWriter* copy,
                                   uint64_t max_read) {
  Contexts contexts;
  memset(&contexts, 0, sizeof contexts);
  if (!contexts.init(with_sha256_)) return DigestOutcome::kDigestFailed;
  size_t total = 0;
  for (;;) {
    // Near max_read, ask for one byte past it: enough to tell that the file
    // holds more, without reading what it holds beyond.
    const uint64_t left = max_read - total;
    const size_t request = left < block_size_ ? static_cast<size_t>(left) + 1 : block_size_;
    unsigned char* into = copy != nullptr ? copy->room(request) : buffer_.get();
    if (into == nullptr) return DigestOutcome::kCopyFailed;
    const ssize_t n = platform::read_some(fd, into, request);
    if (n == -1) return DigestOutcome::kReadFailed;
    if (n == 0) break;
    const size_t size = static_cast<size_t>(n);
    if (size > left) return DigestOutcome::kTooLong;
    if (copy != nullptr) copy->commit(size);
    total += size;
    if (!contexts.update(with_sha256_, into, size)) return DigestOutcome::kDigestFailed;
  }
  digests->size = total;
  return contexts.final(with_sha256_, digests) ? DigestOutcome::kDone
                                               : DigestOutcome::kDigestFailed;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
std::string sha256_of(const std::string& bytes) {
  SHA256_CTX ctx;
  unsigned char digest[SHA256_DIGEST_LENGTH];
  if (SHA256_Init(&ctx) == 0 || SHA256_Update(&ctx, bytes.data(), bytes.size()) == 0 ||
      SHA256_Final(digest, &ctx) == 0) {
    return std::string();
  }
  return std::string(reinterpret_cast<const char*>(digest), sizeof digest);
}
#pragma GCC diagnostic pop

}  // namespace ostrel_wifi::common
