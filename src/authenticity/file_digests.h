// SHA-256 and SHA-1 of a file in one streamed pass.
#pragma once

#include <openssl/evp.h>

#include <memory>
#include <string>

#include "authenticity/openssl_holders.h"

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
  // ok() is false when OpenSSL offers no SHA-256 or SHA-1. Throws
  // std::bad_alloc when memory runs out, here and in digest().
  FileDigester();
  bool ok() const { return sha256_ && sha1_; }

  // Reads fd to its end through both digests. kReadFailed leaves errno set
  // by the failed read.
  DigestOutcome digest(int fd, FileDigests* digests);

 private:
  MdPtr sha256_, sha1_;
  MdCtxPtr sha256_ctx_, sha1_ctx_;
  std::unique_ptr<unsigned char[]> buffer_;
};

}  // namespace signed_set
