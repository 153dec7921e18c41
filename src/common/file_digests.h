// The digests of a file in one streamed pass: SHA-256 and SHA-1 for the
// authenticity check and for packing, SHA-1 alone for the integrity check
// (see DigestRules);
// optionally copying every byte read, so that what was hashed is what is
// kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace ostrel_wifi::platform {
class MemoryFileWriter;
}  // namespace ostrel_wifi::platform

namespace ostrel_wifi::common {

// Raw digests: the caller writes them as text.
struct FileDigests {
  std::string sha256;  // 32 bytes; empty for SHA-1 alone
  std::string sha1;    // 20 bytes
  size_t size = 0;     // the bytes read
};

// Which digests one streamed pass computes, in reads of which size.
struct DigestRules {
  bool with_sha256;   // SHA-256 beside SHA-1
  size_t block_size;  // each read asks for this many bytes (one more near a bound)
};

// Both digests in 64 KiB reads: the authenticity check's and packing's.
// Each read feeds both digests, so the cost of a read (a system call and
// two digest calls) is paid once per 64 KiB, and a config file of up to
// 64 KiB takes one read and the end-of-file read. On 100 files of 16 KiB
// (bench/authenticity_bench.cc) this walk cost 1.14 times the SHA-1-only
// integrity check; with 1 KiB reads, 1.58 times.
inline constexpr DigestRules kSignedDigests = {true, 64 << 10};
// SHA-1 alone in requests of exactly 1024 bytes: the integrity check's
// contract, and its SHA-1 of one file.
inline constexpr DigestRules kIntegrityDigests = {false, 1024};

enum class DigestOutcome {
  kDone,
  kReadFailed,    // errno set by the failed read
  kDigestFailed,  // the digest library failed
  kCopyFailed,    // errno set by the failed write of the copy
  kTooLong,       // the file held more than max_read bytes
};

// What one walk needs for every file it digests, made once per walk.
class FileDigester {
 public:
  // The digests that rules name, in their reads: kSignedDigests or
  // kIntegrityDigests. Throws std::bad_alloc when memory runs out.
  explicit FileDigester(const DigestRules& rules);

  // Reads fd to its end through the digests, but never more than
  // max_read + 1 bytes: a file that holds more is kTooLong. With copy not
  // null, every block is read straight into copy's buffer and appended to
  // its file; the bytes of a failed read are not appended.
  DigestOutcome digest(int fd, FileDigests* digests, platform::MemoryFileWriter* copy = nullptr,
                       uint64_t max_read = UINT64_MAX);

 private:
  bool with_sha256_;
  size_t block_size_;
  std::unique_ptr<unsigned char[]> buffer_;
};

// The raw SHA-256 of bytes in memory, by the same calls, which allocate
// nothing (OpenSSL's one-shot SHA256() goes through EVP and allocates).
std::string sha256_of(const std::string& bytes);

}  // namespace ostrel_wifi::common
