#include "common/small_files.h"

#include <cerrno>
#include <cstdint>
#include <string_view>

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
// records of one field, read as protobuf's parser (3.21 and 6.33 alike)
// reads it: a tag is a varint of at most 5 bytes of which the low 32 bits
// count, so that field number and wire type are those of the 32-bit value.
class WireReader {
 public:
  explicit WireReader(std::string_view bytes)
      : at_(reinterpret_cast<const unsigned char*>(bytes.data())), end_(at_ + bytes.size()) {}
  bool done() const { return at_ == end_; }

  // A tag cut short by the end of the input reads as if a zero byte ended
  // it: the parser reads zeros past the end before it finds the input
  // short, and takes the record it started.
  bool tag(uint32_t* value) {
    *value = 0;
    for (int shift = 0; shift < 35; shift += 7) {
      if (at_ == end_) return true;
      const unsigned char byte = *at_++;
      *value |= static_cast<uint32_t>(static_cast<uint64_t>(byte & 0x7F) << shift);
      if ((byte & 0x80) == 0) return true;
    }
    return false;
  }

  // A value or a length: at most 10 bytes, as the parser takes a value
  // (it takes a length of at most 5: a longer one ends the parse, and the
  // count that goes on past it counts only more).
  bool varint(uint64_t* value) {
    *value = 0;
    for (int shift = 0; shift < 70; shift += 7) {
      if (at_ == end_) return false;
      const unsigned char byte = *at_++;
      if (shift < 64) *value |= static_cast<uint64_t>(byte & 0x7F) << shift;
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
constexpr uint32_t kConfigFilesTag = (2 << 3) | 2;

// Whether bytes, read whole, are within a config-info file's bounds; sets
// errno EFBIG when they list too many entries.
bool lists_few_enough(const std::string& bytes) {
  if (count_config_file_entries(bytes) <= kMaxConfigFileEntries) return true;
  errno = EFBIG;
  return false;
}

}  // namespace

size_t count_config_file_entries(std::string_view bytes) {
  WireReader reader(bytes);
  size_t entries = 0;
  int depth = 0;
  while (!reader.done()) {
    uint32_t tag;
    uint64_t value;
    // Where the parser stops, the count stops; where it goes on, the count
    // goes on (past a group whose end names another field, say, which the
    // parser refuses later): it never counts fewer entries than the parser
    // makes.
    if (!reader.tag(&tag) || (tag >> 3) == 0) return entries;  // field number 0
    // Counted as its tag is read: the parser makes the entry before it
    // reads the entry's length.
    if (depth == 0 && tag == kConfigFilesTag) ++entries;
    switch (tag & 7) {
      case 0:
        if (!reader.varint(&value)) return entries;
        break;
      case 1:
        if (!reader.skip(8)) return entries;
        break;
      case 2:
        if (!reader.varint(&value) || !reader.skip(value)) return entries;
        break;
      case 3:  // a group, legal for unknown fields: what it holds is no entry
        ++depth;
        break;
      case 4:
        if (depth-- == 0) return entries;
        break;
      case 5:
        if (!reader.skip(4)) return entries;
        break;
      default: return entries;
    }
  }
  return entries;
}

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

bool read_floor_record_file(int dir_fd, const char* name, std::string* bytes) {
  return read_bounded(dir_fd, name, kMaxFloorRecordFileSize, bytes);
}

}  // namespace ostrel_wifi::common
