// Each library call beside its floor, measured in the same run.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "floors.h"
#include "ostrel_wifi_firmware_config.h"

namespace {

namespace fs = std::filesystem;

// The files every benchmark reads, made once in a temporary directory.
struct Fixture {
  std::string dir;             // ends in "/"
  std::string typical_info;    // a version and 20 entries
  std::string intact_set;      // a directory listing 100 files of 16 KiB
  std::string mismatch_set;    // the same, its first entry mismatching
  // Relative names, shared by both sets: prefix intact_set or mismatch_set to get a path.
  std::vector<std::string> set_files;

  // Used both to write the data files and to find them again, so only sizes that fixture() writes
  // have a file behind them; 4096 gives data-4096.
  std::string file_of_size(size_t size) const { return dir + "data-" + std::to_string(size); }
};

void write_bytes(const std::string& path, size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 2654435761u + seed) >> 13);
  // The temporary stream is closed at the end of this statement, so the bytes are in the file
  // before write_set() reads it back for its checksum.
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(size));
}

// The named files must already exist under dir, because their checksums are computed from disk
// here. With first_wrong, entry 0 gets forty zeros instead: the right length for a SHA-1 in hex,
// but not the file's digest.
void write_set(const std::string& dir, const std::vector<std::string>& names, bool first_wrong) {
  FirmwareConfigInfo info;
  info.set_config_version(7);
  for (size_t i = 0; i < names.size(); ++i) {
    ConfigFile* file = info.add_config_files();
    file->set_file_name(names[i]);
    file->set_sha1_checksum(i == 0 && first_wrong ? std::string(40, '0')
                                                  : *calc_file_sha1checksum(dir + names[i]));
  }
  std::ofstream(dir + kConfigInfoFileName, std::ios::binary) << info.SerializeAsString();
}

// The first call does all the writing; later ones return the same object. It is never deleted, so
// references into it hold until the process ends, including in main() after the benchmarks.
const Fixture& fixture() {
  static const Fixture* const f = [] {
    auto* fx = new Fixture;
    std::string pattern = (fs::temp_directory_path() / "wifi-fw-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) abort();
    fx->dir = pattern + "/";
    // Set before write_set() makes the first library calls, so that log lines are dropped during
    // setup as well as in the timed loops.
    set_ostrel_wifi_log_sink([](int, const char*, const char*) {});

    // These sizes must cover the Arg values of the checksum benchmarks below; a new Arg without a
    // size here would name a file that does not exist.
    for (size_t size : {size_t{4} << 10, size_t{1} << 20, size_t{256} << 20}) {
      write_bytes(fx->file_of_size(size), size, static_cast<unsigned>(size));
    }

    fx->typical_info = fx->dir + "typical/" + kConfigInfoFileName;
    // ofstream does not create directories, so this has to come before the file is written.
    fs::create_directories(fx->dir + "typical");
    FirmwareConfigInfo info;
    info.set_config_version(20261231);
    for (int i = 0; i < 20; ++i) {
      ConfigFile* file = info.add_config_files();
      file->set_file_name("wlan/firmware/config_file_" + std::to_string(i) + ".bin");
      // Stays within the hex letters a to f: entry 5 gets forty f's and entry 6 starts again at a.
      file->set_sha1_checksum(std::string(40, 'a' + i % 6));
    }
    std::ofstream(fx->typical_info, std::ios::binary) << info.SerializeAsString();

    for (int i = 0; i < 100; ++i) fx->set_files.push_back("wlan/file_" + std::to_string(i) + ".bin");
    for (const char* which : {"intact", "mismatch"}) {
      const std::string dir = fx->dir + which + "/";
      fs::create_directories(dir + "wlan");
      // The seed is the file's index in both sets, so their data files are identical and only the
      // first recorded checksum differs.
      for (size_t i = 0; i < fx->set_files.size(); ++i) write_bytes(dir + fx->set_files[i], 16 << 10, i);
      write_set(dir, fx->set_files, std::string(which) == "mismatch");
    }
    fx->intact_set = fx->dir + "intact/";
    fx->mismatch_set = fx->dir + "mismatch/";
    return fx;
  }();
  return *f;
}

// ---- Config version ---------------------------------------------------------

void BM_get_config_version(benchmark::State& state) {
  // Fetched outside the loop, so the timing does not include the fixture lookup.
  const std::string& path = fixture().typical_info;
  for (auto _ : state) benchmark::DoNotOptimize(get_config_version(path));
}
BENCHMARK(BM_get_config_version);

void BM_floor_read_and_parse(benchmark::State& state) {
  const std::string& path = fixture().typical_info;
  // A full parse is done per iteration, though only the version is used.
  for (auto _ : state) benchmark::DoNotOptimize(floors::read_and_parse(path).config_version());
}
BENCHMARK(BM_floor_read_and_parse);

// ---- File checksum ----------------------------------------------------------

void BM_calc_file_sha1checksum(benchmark::State& state) {
  // range(0) is the Arg value in bytes, which also picks the file.
  const std::string path = fixture().file_of_size(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(calc_file_sha1checksum(path));
  // Total bytes over all iterations, from which the library derives a throughput: 1000 iterations
  // of 4096 bytes count as 4,096,000.
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_calc_file_sha1checksum)->Arg(4 << 10)->Arg(1 << 20)->Arg(256 << 20)->Unit(benchmark::kMicrosecond);

void BM_floor_sha1(benchmark::State& state) {
  const std::string path = fixture().file_of_size(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(floors::sha1_of_file(path));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_floor_sha1)->Arg(4 << 10)->Arg(1 << 20)->Arg(256 << 20)->Unit(benchmark::kMicrosecond);

// ---- A config set -----------------------------------------------------------

void BM_verify_set_of_100(benchmark::State& state) {
  const std::string& dir = fixture().intact_set;
  for (auto _ : state) {
    if (!verify_ostrel_vendor_wifi_config_integrity(dir.c_str())) state.SkipWithError("not intact");
  }
}
BENCHMARK(BM_verify_set_of_100)->Unit(benchmark::kMicrosecond);

// One parse, then each listed file's floor checksum and the comparison.
bool floor_verify(const std::string& dir) {
  const FirmwareConfigInfo info = floors::read_and_parse(dir + kConfigInfoFileName);
  for (const ConfigFile& file : info.config_files()) {
    // Returns at the first difference, leaving later files unread. Only a true result therefore
    // stands for the work of the whole set.
    if (floors::sha1_of_file(dir + file.file_name()) != file.sha1_checksum()) return false;
  }
  // A listing without entries also ends here with true; the sets made above list 100.
  return true;
}

void BM_floor_verify_set_of_100(benchmark::State& state) {
  const std::string& dir = fixture().intact_set;
  for (auto _ : state) {
    // A false result may have skipped files, so it is reported as an error rather than passed off
    // as the time for 100.
    if (!floor_verify(dir)) state.SkipWithError("not intact");
  }
}
BENCHMARK(BM_floor_verify_set_of_100)->Unit(benchmark::kMicrosecond);

void BM_verify_set_of_100_first_mismatching(benchmark::State& state) {
  const std::string& dir = fixture().mismatch_set;
  for (auto _ : state) {
    // The test is the other way round from the intact case: here a true result is the error, since
    // entry 0 was recorded wrong.
    if (verify_ostrel_vendor_wifi_config_integrity(dir.c_str())) state.SkipWithError("intact");
  }
}
BENCHMARK(BM_verify_set_of_100_first_mismatching)->Unit(benchmark::kMicrosecond);

void BM_floor_verify_one_file(benchmark::State& state) {
  const std::string& dir = fixture().mismatch_set;
  // Index 0 must be the entry that write_set() spoils, as that is where a check in list order
  // stops.
  const std::string first = dir + fixture().set_files[0];
  for (auto _ : state) {
    // One parse and one file's checksum, the work needed to find the first entry wrong; the
    // results are kept alive but not compared.
    benchmark::DoNotOptimize(floors::read_and_parse(dir + kConfigInfoFileName));
    benchmark::DoNotOptimize(floors::sha1_of_file(first));
  }
}
BENCHMARK(BM_floor_verify_one_file)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // Builds the files up front, so that writing them, 256 MiB included, falls outside the
  // benchmarks. It comes after the argument check, so a mistyped flag exits without creating
  // anything.
  fixture();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  // With the error_code overload a failed removal does not throw, and the exit status stays 0.
  fs::remove_all(fixture().dir, ignored);
  return 0;
}
