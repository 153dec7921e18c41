// The floors the library is measured against: the least work that gives
// the same answer, with raw system calls and large reads.
#pragma once

#include <string>

#include "ostrel_wifi_firmware_config.h"

namespace floors {

// open, read to the end in 64 KiB requests, close.
std::string read_whole(const std::string& path);

// read_whole, then one parse.
FirmwareConfigInfo read_and_parse(const std::string& path);

// The file streamed through OpenSSL's SHA-1 in 64 KiB reads, as hex.
std::string sha1_of_file(const std::string& path);

}  // namespace floors
