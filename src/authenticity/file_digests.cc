#include "authenticity/file_digests.h"

#include <new>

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

std::string final_digest(EVP_MD_CTX* ctx, bool* ok) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_DigestFinal_ex(ctx, digest, &size) != 1) {
    *ok = false;
    return std::string();
  }
  return std::string(reinterpret_cast<const char*>(digest), size);
}

}  // namespace

FileDigester::FileDigester()
    : sha256_(EVP_MD_fetch(nullptr, "SHA256", nullptr)),
      sha1_(EVP_MD_fetch(nullptr, "SHA1", nullptr)),
      sha256_ctx_(EVP_MD_CTX_new()),
      sha1_ctx_(EVP_MD_CTX_new()),
      buffer_(new unsigned char[kReadBlockSize]) {
  if (!sha256_ctx_ || !sha1_ctx_) throw std::bad_alloc();
  if (!ok()) throw_if_out_of_memory();
}

DigestOutcome FileDigester::digest(int fd, FileDigests* digests) {
  // With digests that OpenSSL fetched, setting up fails only when memory
  // runs out (a provider's context is allocated, no error recorded).
  if (EVP_DigestInit_ex(sha256_ctx_.get(), sha256_.get(), nullptr) != 1 ||
      EVP_DigestInit_ex(sha1_ctx_.get(), sha1_.get(), nullptr) != 1) {
    throw std::bad_alloc();
  }
  for (;;) {
    const ssize_t n = platform::read_some(fd, buffer_.get(), kReadBlockSize);
    if (n == -1) return DigestOutcome::kReadFailed;
    if (n == 0) break;
    if (EVP_DigestUpdate(sha256_ctx_.get(), buffer_.get(), static_cast<size_t>(n)) != 1 ||
        EVP_DigestUpdate(sha1_ctx_.get(), buffer_.get(), static_cast<size_t>(n)) != 1) {
      throw_if_out_of_memory();
      return DigestOutcome::kDigestFailed;
    }
  }
  bool ok = true;
  digests->sha256 = final_digest(sha256_ctx_.get(), &ok);
  digests->sha1 = final_digest(sha1_ctx_.get(), &ok);
  if (!ok) throw_if_out_of_memory();
  return ok ? DigestOutcome::kDone : DigestOutcome::kDigestFailed;
}

}  // namespace signed_set
