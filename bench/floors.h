// The floors each library call is measured against, written with nothing of
// the library in them: their own reads, their own hex, OpenSSL's SHA1_*
// calls. The version floor parses with the generated message class, which
// is the schema's, not the library's.
#pragma once

#include <cstddef>
#include <string>

#include "ostrel_wifi_firmware_config_info.pb.h"

namespace floors {

using FirmwareConfigInfo = com::ostrel::wireless::corvane::quend::wifi::FirmwareConfigInfo;
using ConfigFile = com::ostrel::wireless::corvane::quend::wifi::ConfigFile;

// The read size the library's checksum is bound to, and one that nothing binds.
constexpr size_t kContractRead = 1024;
constexpr size_t kLargeRead = 64 * 1024;

// open (non-blocking, regular files only, as the library must: one fstat),
// reads of read_size through SHA1_*, close: the SHA-1 as 40 lowercase
// hex characters, or "" when the file cannot be read.
std::string sha1_hex(const std::string& path, size_t read_size);

// open (not through a final symbolic link), read to the end, close, one parse.
// Aborts when the file cannot be read or parsed: a floor that failed would
// time nothing.
FirmwareConfigInfo read_and_parse(const std::string& path);

// One parse of dir's config-info file, then each listed file's sha1_hex
// against its recorded checksum, in list order, stopping at the first that
// differs; true when every one matches.
bool verify_set(const std::string& dir, size_t read_size);

}  // namespace floors
