#include "common/small_files.h"

#include <cerrno>
#include <cstdint>

#include "ostrel_wifi_firmware_config.h"
#include "platform/file.h"
#include "platform/unique_fd.h"

namespace ostrel_wifi::common {
namespace {

bool read_bounded(int dir_fd, const char* name, size_t max_size, std::string* bytes) {
  bytes->clear();
  const platform::UniqueFd fd(
      platform::open_for_reading_at(dir_fd, name, /*follow_symlinks=*/false));
  return fd.get() != -1 && platform::read_whole(fd.get(), bytes, max_size);
}

// The protobuf wire format, as far as needed to count the top-level
// records of one field. A malformed encoding, which the parser would
// refuse too, ends the count.
class WireReader {
 public:
  WireReader(const std::string& bytes)
      : at_(reinterpret_cast<const unsigned char*>(bytes.data())), end_(at_ + bytes.size()) {}
  bool done() const { return at_ == end_; }

  bool varint(uint64_t* value) {
    *value = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      if (at_ == end_) return false;
      const unsigned char byte = *at_++;
      *value |= static_cast<uint64_t>(byte & 0x7F) << shift;
      if ((byte & 0x80) == 0) return true;
    }
    return false;
  }

  bool skip(uint64_t size) {
    if (size > static_cast<uint64_t>(end_ - at_)) return false;
    at_ += size;
    return true;
  }

 private:
  const unsigned char* at_;
  const unsigned char* end_;
};

// config_files is field 2 of FirmwareConfigInfo, length-delimited.
constexpr uint64_t kConfigFilesTag = (2 << 3) | 2;

// Whether the encoding lists more than kMaxConfigFileEntries entries at the
// top level (a group, legal for unknown fields, is stepped through: what it
// holds is not parsed into entries).
bool lists_too_many(const std::string& bytes) {
  WireReader reader(bytes);
  size_t entries = 0;
  int depth = 0;
  while (!reader.done()) {
    uint64_t tag, value;
    if (!reader.varint(&tag)) return false;
    switch (tag & 7) {
      case 0:
        if (!reader.varint(&value)) return false;
        break;
      case 1:
        if (!reader.skip(8)) return false;
        break;
      case 2:
        if (!reader.varint(&value) || !reader.skip(value)) return false;
        if (depth == 0 && tag == kConfigFilesTag && ++entries > kMaxConfigFileEntries) return true;
        break;
      case 3:
        ++depth;
        break;
      case 4:
        if (depth-- == 0) return false;
        break;
      case 5:
        if (!reader.skip(4)) return false;
        break;
      default:
        return false;
    }
  }
  return false;
}

// Whether bytes, read whole, are within a config-info file's bounds; sets
// errno EFBIG when they list too many entries.
bool lists_few_enough(const std::string& bytes) {
  if (!lists_too_many(bytes)) return true;
  errno = EFBIG;
  return false;
}

}  // namespace

bool read_config_info_file(int dir_fd, const char* name, std::string* bytes) {
  return read_bounded(dir_fd, name, kMaxConfigInfoFileSize, bytes) && lists_few_enough(*bytes);
}

bool read_config_info_from(int fd, std::string* bytes) {
  return platform::read_whole(fd, bytes, kMaxConfigInfoFileSize) && lists_few_enough(*bytes);
}

bool read_signature_file(int dir_fd, const char* name, std::string* bytes) {
  return read_bounded(dir_fd, name, kMaxSignatureFileSize, bytes);
}

bool read_key_file(int dir_fd, const char* name, std::string* bytes) {
  return read_bounded(dir_fd, name, kMaxKeyFileSize, bytes);
}

bool read_policy_file(int dir_fd, const char* name, std::string* bytes) {
  return read_bounded(dir_fd, name, kMaxPolicyFileSize, bytes);
}

}  // namespace ostrel_wifi::common
