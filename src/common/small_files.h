// The small files of a config set and of its keys, each kind read by one
// function with its one bound: the config-info file, the signature file,
// a key file, the policy file and the floor record. The library and the
// tool read them alike.
//
// Each reads the regular file name relative to the directory dir_fd
// (AT_FDCWD and a path for a file named by path), never through a
// symbolic link at its last component, whole, and returns false with errno
// set on failure: the system's error, or EFBIG for a file past its bound.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ostrel_wifi::common {

// At most kMaxConfigInfoFileSize bytes, listing at most
// kMaxConfigFileEntries entries (counted in the encoding, before anything
// is parsed: more is EFBIG too).
bool read_config_info_file(int dir_fd, const char* name, std::string* bytes);

// The same bounds for what the descriptor fd reads from its offset to its
// end, whatever it is open on (standard input, a pipe).
bool read_config_info_from(int fd, std::string* bytes);

// The number of config_files entries in a FirmwareConfigInfo encoding, as
// protobuf's parser reads its tags, never fewer than the parser would make
// (also of an encoding that it refuses in the end).
size_t count_config_file_entries(std::string_view bytes);

// At most kMaxSignatureFileSize bytes.
bool read_signature_file(int dir_fd, const char* name, std::string* bytes);

// At most kMaxKeyFileSize bytes.
bool read_key_file(int dir_fd, const char* name, std::string* bytes);

// At most kMaxPolicyFileSize bytes.
bool read_policy_file(int dir_fd, const char* name, std::string* bytes);

// At most kMaxFloorRecordFileSize bytes.
bool read_floor_record_file(int dir_fd, const char* name, std::string* bytes);

}  // namespace ostrel_wifi::common
