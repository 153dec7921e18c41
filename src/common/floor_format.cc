/*
 * Converts floor records between their fixed-size struct and the ConfigFloor message, and derives
 * a record's path and its keys digest. Decoding and the check of a struct apply the same two text
 * tests, so both accept the same digests. Encoding tests nothing: a caller that needs a valid
 * record checks it first.
 */
#include "common/floor_format.h"

#include <algorithm>
#include <cstring>

#include "common/file_digests.h"
#include "common/hex.h"

namespace ostrel_wifi::common {
namespace {

// Copies text, which holds at most 64 characters, into a record's field.
void copy_text(const std::string& text, char (&field)[65]) {
  // Zeroing the whole field supplies the final NUL and clears what a longer, older text left.
  std::memset(field, 0, sizeof field);
  std::memcpy(field, text.data(), std::min(text.size(), sizeof field - 1));
}

// A record's field up to its NUL: empty, or 64 characters, for a valid one.
std::string text_of(const char (&field)[65]) { return std::string(field, strnlen(field, 65)); }

// Whether text is 64 lowercase hex characters.
bool is_sha256_text(const std::string& text) {
  return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

bool is_keys_digest_text(const std::string& text) { return text.empty() || is_sha256_text(text); }

}  // namespace

std::string floor_record_path(const std::string& target_dir) {
  // "P/N//" is cut to "P/N", giving the name "N", the parent "P/" and the result "P/.N.floor"; "/"
  // is cut to nothing and is refused below.
  std::string path = target_dir;
  while (!path.empty() && path.back() == '/') path.pop_back();
  const size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return std::string();
  const std::string parent = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  return parent + "." + name + ".floor";
}

std::optional<std::string> keys_digest(const std::vector<std::string>& key_ids) {
  std::vector<std::string> ids;
  for (const std::string& id : key_ids) ids.push_back(encode_hex(id));
  // std::unique drops only adjacent repeats, so it needs the sort, which also makes the digest
  // independent of the order of key_ids.
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  std::string listed;
  for (const std::string& id : ids) listed += id + "\n";
  const std::string digest = sha256_of(listed);
  // An empty string is how sha256_of reports failure; an empty key list still gets a digest.
  if (digest.empty()) return std::nullopt;
  return encode_hex(digest);
}

std::string encode_floor_record(const ostrel_wifi_floor_record& record) {
  ConfigFloor message;
  message.set_config_version(record.config_version);
  message.set_config_info_sha256(text_of(record.config_info_sha256));
  message.set_keys_digest(text_of(record.keys_digest));
  return message.SerializeAsString();
}

bool decode_floor_record(const std::string& bytes, ostrel_wifi_floor_record* record) {
  ConfigFloor message;
  // Every test precedes the first write, so a refused record leaves *record untouched.
  if (!message.ParseFromString(bytes) || !message.has_config_version() ||
      !is_sha256_text(message.config_info_sha256()) ||
      !is_keys_digest_text(message.keys_digest())) {
    return false;
  }
  record->config_version = message.config_version();
  copy_text(message.config_info_sha256(), record->config_info_sha256);
  copy_text(message.keys_digest(), record->keys_digest);
  return true;
}

bool is_valid_floor_record(const ostrel_wifi_floor_record& record) {
  // A field without a NUL reads as 65 characters and fails the size test.
  return is_sha256_text(text_of(record.config_info_sha256)) &&
         is_keys_digest_text(text_of(record.keys_digest));
}

}  // namespace ostrel_wifi::common
