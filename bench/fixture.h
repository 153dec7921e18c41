// The files the benchmarks read, made on first use in one temporary
// directory (under $TMPDIR).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace bench {

// A directory holding a config-info file and the files it lists.
struct ConfigSet {
  std::string dir;  // ends in "/"
  std::vector<std::string> names;
};

// The temporary directory, ending in "/"; remove_fixtures() removes it.
const std::string& root();
void remove_fixtures();

// size bytes of a fixed pseudo-random pattern that depends on seed.
void write_bytes(const std::string& path, size_t size, unsigned seed);

// count files of size bytes each, listed with their checksums (the first one
// wrong when first_mismatching) in a config-info file of version 7.
const ConfigSet& config_set(size_t count, size_t size, bool first_mismatching = false);

// A config-info file with a version and 20 entries, as a device might hold.
const std::string& typical_config_info();

}  // namespace bench
