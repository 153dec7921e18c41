// Each library call beside its floors (bench/floors.cc): "contract", the
// least work the call's contract allows, and "unconstrained", the least work
// with no read size imposed.

#include <string>
#include <vector>

#include "fixture.h"
#include "floors.h"
#include "ostrel_wifi_firmware_config.h"
#include "paired.h"

namespace {

using bench::Variant;

struct Size {
  const char* name;
  size_t bytes;
  size_t set_count;  // files in the set of files of this size
};
constexpr Size kSizes[] = {{"4KiB", 4 << 10, 100}, {"1MiB", 1 << 20, 16}, {"256MiB", 256 << 20, 1}};

std::vector<Variant> version_variants() {
  const std::string path = bench::typical_config_info();
  // The floor parses with the generated message class, as the library does.
  return {
      {"library", [path] { return get_config_version(path) == 20261231; }},
      {"contract", [path] { return floors::read_and_parse(path).config_version() == 20261231; }},
  };
}

std::vector<Variant> checksum_variants(size_t size) {
  const bench::ConfigSet& set = bench::config_set(1, size);
  const std::string path = set.dir + set.names[0];
  const std::string expected = floors::sha1_hex(path, floors::kLargeRead);
  return {
      {"library", [path, expected] { return calc_file_sha1checksum(path) == expected; }},
      {"contract",
       [path, expected] { return floors::sha1_hex(path, floors::kContractRead) == expected; }},
      {"unconstrained",
       [path, expected] { return floors::sha1_hex(path, floors::kLargeRead) == expected; }},
  };
}

// One parse, then every listed file; with first_mismatching the walk stops
// at the first file, so the floor is one parse and one file.
std::vector<Variant> set_variants(size_t count, size_t size, bool first_mismatching) {
  const std::string dir = bench::config_set(count, size, first_mismatching).dir;
  const bool intact = !first_mismatching;
  std::vector<Variant> variants = {
      {"library",
       [dir, intact] { return verify_ostrel_vendor_wifi_config_integrity(dir.c_str()) == intact; }},
      {"contract",
       [dir, intact] { return floors::verify_set(dir, floors::kContractRead) == intact; }},
  };
  if (intact) {
    variants.push_back(
        {"unconstrained", [dir] { return floors::verify_set(dir, floors::kLargeRead); }});
  }
  return variants;
}

// Runs before main, so the cases take their place in the binary's list.
const bool registered = [] {
  bench::add_paired_case("version/20_entries", version_variants);
  for (const Size& s : kSizes) {
    bench::add_paired_case(std::string("checksum/") + s.name,
                           [s] { return checksum_variants(s.bytes); });
  }
  for (const Size& s : kSizes) {
    bench::add_paired_case("set/" + std::to_string(s.set_count) + "x" + s.name,
                           [s] { return set_variants(s.set_count, s.bytes, false); });
  }
  bench::add_paired_case("set_first_mismatching/16x1MiB",
                         [] { return set_variants(16, size_t{1} << 20, true); });
  return true;
}();

}  // namespace
