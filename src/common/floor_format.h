// The floor record's format and place: where the record of a config set's
// directory lies, the digest of the trusted keys it is bound to, and its
// encoding, a ConfigFloor message.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ostrel_wifi_firmware_config.h"

namespace ostrel_wifi::common {

using ConfigFloor = com::ostrel::wireless::corvane::quend::wifi::ConfigFloor;

// The record of the set in target_dir "P/N/" (trailing "/"s optional):
// "P/.N.floor", beside the directory, in the parent that an install writes
// and the writer of the set's directory cannot; ".N.floor" for a bare "N".
// Empty where target_dir has no name of its own ("", "/", ".", "..").
std::string floor_record_path(const std::string& target_dir);

// The digest of a set of trusted keys given by their ids (8 raw bytes
// each): the SHA-256, as 64 lowercase hex characters, of the ids as 16
// lowercase hex characters each, sorted, each once, each followed by "\n".
// Nothing when the SHA-256 cannot be computed.
std::optional<std::string> keys_digest(const std::vector<std::string>& key_ids);

// The record's encoding.
std::string encode_floor_record(const ostrel_wifi_floor_record& record);

// Decodes bytes into *record: false for bytes that do not parse, a record
// without a config version, a config_info_sha256 that is not 64 lowercase
// hex characters, or a keys_digest that is neither that nor empty.
bool decode_floor_record(const std::string& bytes, ostrel_wifi_floor_record* record);

// Whether a record, as a store gave it, holds what a decoded one would.
bool is_valid_floor_record(const ostrel_wifi_floor_record& record);

}  // namespace ostrel_wifi::common
