/*
 * Builds the benchmark inputs on demand and remembers where they are. The config sets and the
 * typical config info live under the directory from root(), so asking for either one creates it.
 * Later requests return the remembered result without writing again. A failed write or mkdtemp
 * aborts, so no benchmark runs on half-made input.
 */
#include "fixture.h"

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <tuple>

#include "floors.h"

namespace bench {
namespace {

namespace fs = std::filesystem;
using floors::ConfigFile;
using floors::FirmwareConfigInfo;

// Must equal the name in floors.cc, because verify_set() appends that one to the directory made
// here.
constexpr char kConfigInfoFile[] = "ostrel_wifi_firmware_config_info.pb";

// Flushes before checking, because a write error that first shows in the stream's destructor would
// go unnoticed.
void write_config_info(const std::string& path, const FirmwareConfigInfo& info) {
  std::ofstream out(path, std::ios::binary);
  if (!info.SerializeToOstream(&out) || !out.flush()) abort();
}

std::string made_root;  // empty until root() makes it

}  // namespace

const std::string& root() {
  if (made_root.empty()) {
    std::string pattern = (fs::temp_directory_path() / "wifi-fw-bench-XXXXXX").string();
    // mkdtemp overwrites the six X's in place, so pattern holds the real path afterwards.
    if (mkdtemp(pattern.data()) == nullptr) abort();
    made_root = pattern + "/";
  }
  return made_root;
}

// Call it last: made_root keeps its value, so root() would go on returning the deleted path.
void remove_fixtures() {
  if (made_root.empty()) return;
  std::error_code ignored;
  fs::remove_all(made_root, ignored);
}

void write_bytes(const std::string& path, size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  // Keeps bits 13 to 20 of the sum: with seed 0, byte 1 is 2654435761 >> 13 = 324027, cut to 187.
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 2654435761u + seed) >> 13);
  std::ofstream out(path, std::ios::binary);
  if (!out.write(bytes.data(), static_cast<std::streamsize>(size)) || !out.flush()) abort();
}

const ConfigSet& config_set(size_t count, size_t size, bool first_mismatching) {
  // Map nodes do not move on insertion, so references returned earlier stay valid as sets are
  // added.
  static std::map<std::tuple<size_t, size_t, bool>, ConfigSet> sets;
  const auto key = std::make_tuple(count, size, first_mismatching);
  const auto found = sets.find(key);
  if (found != sets.end()) return found->second;

  ConfigSet set;
  set.dir = root() + "set-" + std::to_string(count) + "x" + std::to_string(size) +
            (first_mismatching ? "-mismatching" : "") + "/";
  fs::create_directories(set.dir + "wlan");
  FirmwareConfigInfo info;
  info.set_config_version(7);
  for (size_t i = 0; i < count; ++i) {
    set.names.push_back("wlan/file_" + std::to_string(i) + ".bin");
    write_bytes(set.dir + set.names[i], size, static_cast<unsigned>(i));
    ConfigFile* file = info.add_config_files();
    file->set_file_name(set.names[i]);
    // The floor's checksum, so that a fault in the library's shows as a
    // failed library benchmark rather than as a fixture that agrees with it.
    file->set_sha1_checksum(i == 0 && first_mismatching
                                ? std::string(40, '0')
                                : floors::sha1_hex(set.dir + set.names[i], floors::kLargeRead));
  }
  write_config_info(set.dir + kConfigInfoFile, info);
  return sets.emplace(key, std::move(set)).first->second;
}

const std::string& typical_config_info() {
  static const std::string path = [] {
    const std::string dir = root() + "typical/";
    fs::create_directories(dir);
    FirmwareConfigInfo info;
    // version_variants() in library_bench.cc compares against this number, so change both
    // together.
    info.set_config_version(20261231);
    for (int i = 0; i < 20; ++i) {
      ConfigFile* file = info.add_config_files();
      // These names are only listed; no such files are created, which is enough for parsing.
      file->set_file_name("wlan/firmware/config_file_" + std::to_string(i) + ".bin");
      file->set_sha1_checksum(std::string(40, static_cast<char>('a' + i % 6)));
    }
    write_config_info(dir + kConfigInfoFile, info);
    return dir + kConfigInfoFile;
  }();
  return path;
}

}  // namespace bench
