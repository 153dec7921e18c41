// SHA-256 and SHA-1 of a file in one streamed pass.
#pragma once

#include <openssl/sha.h>

#include <memory>
#include <string>

namespace signed_set {

// Raw digests: the caller writes them as text.
struct FileDigests {
  std::string sha256;  // 32 bytes
  std::string sha1;    // 20 bytes
};

enum class DigestOutcome { kDone, kReadFailed, kDigestFailed };

// What one walk needs for every file it digests, made once per walk.
class FileDigester {
 public:
  // Throws std::bad_alloc when memory runs out, here and in digest().
  FileDigester();
  // Always true: OpenSSL's SHA-256 and SHA-1 functions are always there.
  bool ok() const { return true; }

  // Reads fd to its end through both digests. kReadFailed leaves errno set
  // by the failed read.
  DigestOutcome digest(int fd, FileDigests* digests);

 private:
  SHA256_CTX sha256_;
  SHA_CTX sha1_;
  std::unique_ptr<unsigned char[]> buffer_;
};

}  // namespace signed_set
