// Each library call beside its floors. A case "<what>/library" is read
// against "<what>/contract", the least work the call's contract allows,
// and "<what>/unconstrained", the least work with no read size imposed.

#include <benchmark/benchmark.h>

#include <string>

#include "fixture.h"
#include "floors.h"
#include "ostrel_wifi_firmware_config.h"

namespace {

using benchmark::State;

// ---- The version query: open, read, close, one parse -----------------------

void version_library(State& state) {
  const std::string& path = bench::typical_config_info();
  for (auto _ : state) {
    if (get_config_version(path) != 20261231) state.SkipWithError("wrong version");
  }
}

void version_contract(State& state) {
  const std::string& path = bench::typical_config_info();
  for (auto _ : state) {
    if (floors::read_and_parse(path).config_version() != 20261231) state.SkipWithError("wrong version");
  }
}

// ---- The checksum of one file -----------------------------------------------

void checksum_library(State& state, size_t size) {
  const bench::ConfigSet& set = bench::config_set(1, size);
  const std::string path = set.dir + set.names[0];
  for (auto _ : state) benchmark::DoNotOptimize(calc_file_sha1checksum(path));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

void checksum_floor(State& state, size_t size, size_t read_size) {
  const bench::ConfigSet& set = bench::config_set(1, size);
  const std::string path = set.dir + set.names[0];
  for (auto _ : state) benchmark::DoNotOptimize(floors::sha1_hex(path, read_size));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

// ---- A config set: one parse, then every listed file ------------------------

void set_library(State& state, size_t count, size_t size, bool first_mismatching) {
  const bench::ConfigSet& set = bench::config_set(count, size, first_mismatching);
  for (auto _ : state) {
    if (verify_ostrel_vendor_wifi_config_integrity(set.dir.c_str()) == first_mismatching) {
      state.SkipWithError("wrong verdict");
    }
  }
}

void set_floor(State& state, size_t count, size_t size, bool first_mismatching, size_t read_size) {
  const bench::ConfigSet& set = bench::config_set(count, size, first_mismatching);
  for (auto _ : state) {
    if (floors::verify_set(set.dir, read_size) == first_mismatching) state.SkipWithError("wrong verdict");
  }
}

struct Size {
  const char* name;
  size_t bytes;
  size_t set_count;  // files in the set of files of this size
};
constexpr Size kSizes[] = {{"4KiB", 4 << 10, 100}, {"1MiB", 1 << 20, 16}, {"256MiB", 256 << 20, 1}};

void add(const std::string& name, void (*fn)(State&)) {
  bench::with_spread(benchmark::RegisterBenchmark(name.c_str(), fn))->Unit(benchmark::kMicrosecond);
}
template <typename... Args>
void add(const std::string& name, void (*fn)(State&, Args...), Args... args) {
  bench::with_spread(benchmark::RegisterBenchmark(name.c_str(), fn, args...))
      ->Unit(benchmark::kMicrosecond);
}

// Runs before main, so the cases take their place in the binary's list.
const bool registered = [] {
  // The generated message class is the floor's parser too.
  add("version/20_entries/library", version_library);
  add("version/20_entries/contract", version_contract);

  for (const Size& s : kSizes) {
    const std::string what = std::string("checksum/") + s.name;
    add(what + "/library", checksum_library, s.bytes);
    add(what + "/contract", checksum_floor, s.bytes, floors::kContractRead);
    add(what + "/unconstrained", checksum_floor, s.bytes, floors::kLargeRead);
  }
  for (const Size& s : kSizes) {
    const std::string what = "set/" + std::to_string(s.set_count) + "x" + s.name;
    add(what + "/library", set_library, s.set_count, s.bytes, false);
    add(what + "/contract", set_floor, s.set_count, s.bytes, false, floors::kContractRead);
    add(what + "/unconstrained", set_floor, s.set_count, s.bytes, false, floors::kLargeRead);
  }
  // The walk stops at the first failing file: the contract floor is one
  // parse and one file, whatever the set's length.
  add("set_first_mismatching/16x1MiB/library", set_library, size_t{16}, size_t{1} << 20, true);
  add("set_first_mismatching/16x1MiB/contract", set_floor, size_t{16}, size_t{1} << 20, true,
      floors::kContractRead);
  return true;
}();

}  // namespace
