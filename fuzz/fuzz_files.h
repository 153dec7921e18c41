// What both fuzz targets need: a private directory, and a way to put the
// fuzzer's bytes into a file in it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

// A directory of this process's own, made once, ending in "/".
const std::string& scratch_dir();

// Replaces the file at path with exactly the given bytes.
void write_bytes(const std::string& path, const uint8_t* data, size_t size);

// Drops the library's log lines: a fuzz run would otherwise print millions.
void silence_log();

}  // namespace fuzz
