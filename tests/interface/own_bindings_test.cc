// The library's calls to its own code stay inside the library, whatever a
// host program defines. This program defines every exported C++ entry
// point itself, each with a wrong answer, and exports them, so that any
// call the library made through an exported name would land here. Every
// entry point of the library must still answer right.
//
// The program's own definitions shadow the library's for the program, so
// the library's C++ entry points are reached through dlsym on the
// library's handle, by their mangled names.

#include <dlfcn.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "descriptor_checked_test.h"
#include "device_root.h"
#include "fixtures.h"
#include "ostrel_wifi_firmware_config.h"
#include "signed_set.h"

// ---- The host's definitions, all wrong ---------------------------------------

std::string hex_string(const void*, size_t) { return "A9:99:3E:36"; }

std::optional<std::string> calc_file_sha1checksum(const std::string&) {
  return std::string(40, '0');
}

bool verify_config_file_integrity(const std::string&, const std::string&) { return true; }

std::optional<FirmwareConfigInfo> get_firmware_config_info(const std::string&) {
  FirmwareConfigInfo forged;
  forged.set_config_version(4242);
  ConfigFile* file = forged.add_config_files();
  file->set_file_name("forged.bin");
  file->set_sha1_checksum(std::string(40, '0'));
  return forged;
}

std::optional<FirmwareConfigInfo> get_ota_updated_firmware_config_info() {
  return get_firmware_config_info("");
}

// The config infos written below have versions 7 and 3, so 4242 gives away a call that landed
// here.
uint32_t get_config_version(const std::string&) { return 4242; }

bool verify_config_set_integrity(const std::string&, const ostrel_wifi::FileVerdictSink&) {
  return true;
}

// Leaves the SignatureVerdict unwritten and calls no sink, which sets it apart even where true is
// the right answer.
bool verify_config_set_authenticity(const std::string&, const std::string&, uint32_t,
                                    const ostrel_wifi::FileVerdictSink&,
                                    ostrel_wifi::SignatureVerdict*) {
  return true;
}

namespace {

using test_support::debug_line;
using test_support::encode_config_info;
using test_support::LogCapture;
using test_support::sha1sum_of;
using test_support::TempDir;
using test_support::write_file;
using Lines = std::vector<std::string>;

// The library's own definition of a C++ entry point.
template <typename Fn>
Fn* own(const char* mangled_name) {
  // RTLD_NOLOAD yields a handle only if the library is already loaded, so this cannot bring in
  // another copy. A lookup through that handle finds the library's definition, where a plain
  // reference by name finds this program's.
  static void* const library = dlopen(LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD);
  void* symbol = library != nullptr ? dlsym(library, mangled_name) : nullptr;
  if (symbol == nullptr) ADD_FAILURE() << mangled_name << " not found in " << LIBRARY_PATH;
  // Nothing checks Fn against the mangled name, and the name of a plain function leaves out its
  // return type, so the two must be kept in step by hand. A failed lookup gives null, so the tests
  // assert the pointers before calling.
  return reinterpret_cast<Fn*>(symbol);
}

// The string return type shows only as the B5cxx11 tag of libstdc++'s newer string ABI; names that
// take a string carry __cxx11 in the parameter instead. The final m is size_t as unsigned long.
const auto own_hex_string = own<std::string(const void*, size_t)>("_Z10hex_stringB5cxx11PKvm");
const auto own_calc_file_sha1checksum = own<std::optional<std::string>(const std::string&)>(
    "_Z22calc_file_sha1checksumRKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE");
const auto own_verify_config_file_integrity = own<bool(const std::string&, const std::string&)>(
    "_Z28verify_config_file_integrityRKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEES6_");
const auto own_get_firmware_config_info =
    own<std::optional<FirmwareConfigInfo>(const std::string&)>(
        "_Z24get_firmware_config_infoRKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE");
const auto own_get_ota_updated_firmware_config_info =
    own<std::optional<FirmwareConfigInfo>()>("_Z36get_ota_updated_firmware_config_infov");
const auto own_get_config_version = own<uint32_t(const std::string&)>(
    "_Z18get_config_versionRKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE");
// Aliases do not appear in mangled names: FileVerdictSink is spelled out as std::function with its
// parameter types, so changing one of them changes the symbol to look up.
const auto own_verify_config_set_integrity =
    own<bool(const std::string&, const ostrel_wifi::FileVerdictSink&)>(
        "_Z27verify_config_set_integrityRKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEERKSt8"
        "functionIFvRKN3com6ostrel8wireless7corvane5quend4wifi10ConfigFileES6_"
        "N11ostrel_wifi11FileVerdictEEE");
const auto own_verify_config_set_authenticity = own<bool(
    const std::string&, const std::string&, uint32_t, const ostrel_wifi::FileVerdictSink&,
    ostrel_wifi::SignatureVerdict*)>(
    "_Z30verify_config_set_authenticityRKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEES6_"
    "jRKSt8functionIFvRKN3com6ostrel8wireless7corvane5quend4wifi10ConfigFileES6_"
    "N11ostrel_wifi11FileVerdictEEEPNSH_16SignatureVerdictE");

// A config set of two files in dir, the second recorded wrongly when asked.
struct ConfigSet {
  // dir must end in a slash, since the names are appended directly. The files are written and
  // digested first because the config info records their digests. With intact false, b.bin is
  // recorded as forty 'e's while its bytes stay the same.
  ConfigSet(const std::string& dir, bool intact) {
    write_file(dir + "a.bin", "abc");
    write_file(dir + "b.bin", "beta");
    a = sha1sum_of(dir + "a.bin");
    b = sha1sum_of(dir + "b.bin");
    write_file(dir + kConfigInfoFileName,
               encode_config_info(7, {{"a.bin", a}, {"b.bin", intact ? b : std::string(40, 'e')}}));
    lines = {debug_line("The checksum of file: " + dir + "a.bin is " + a),
             debug_line("The checksum of file: " + dir + "b.bin is " + b)};
  }
  std::string a, b;
  Lines lines;  // of the walk over an intact set
};

class OwnBindingsTest : public test_support::DescriptorCheckedTest {
 protected:
  TempDir dir_;
};

TEST_F(OwnBindingsTest, EntryPointsWithAPathAnswerRight) {
  ASSERT_TRUE(own_hex_string && own_calc_file_sha1checksum && own_verify_config_file_integrity &&
              own_get_firmware_config_info && own_get_config_version &&
              own_verify_config_set_integrity);
  const ConfigSet set(dir_.path(), /*intact=*/true);
  const std::string info_path = dir_ / kConfigInfoFileName;

  // The length is passed because the first byte is zero. Small bytes must keep two digits: 0x0f
  // gives 0f.
  EXPECT_EQ(own_hex_string("\x00\x0f\xa0\xff", 4), "000fa0ff");
  EXPECT_EQ(own_calc_file_sha1checksum(dir_ / "a.bin"),
            std::optional<std::string>("a9993e364706816aba3e25717850c26c9cd0d89d"));
  EXPECT_TRUE(own_verify_config_file_integrity(dir_ / "a.bin", set.a));
  // The host's definition would pass the check above as well; this one tells them apart. set.b is
  // a real digest, but of the other file.
  EXPECT_FALSE(own_verify_config_file_integrity(dir_ / "a.bin", set.b));
  const auto info = own_get_firmware_config_info(info_path);
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->config_version(), 7u);
  EXPECT_EQ(own_get_config_version(info_path), 7u);
  // This program does not redefine the C entry points, so they can be called by name; one that
  // went through the exported get_config_version would answer 4242.
  EXPECT_EQ(get_ostrel_vendor_wifi_config_version(dir_.path().c_str()), 7u);
  {
    LogCapture log;
    int verdicts = 0;
    // true alone proves nothing here, as the host's definition returns it too. The two verdicts
    // and the exact log lines do: the host's calls no sink and logs nothing.
    EXPECT_TRUE(own_verify_config_set_integrity(
        dir_.path(),
        [&](const ConfigFile&, const std::string&, ostrel_wifi::FileVerdict) { ++verdicts; }));
    EXPECT_EQ(verdicts, 2);
    EXPECT_EQ(log.lines(), set.lines);
  }
  {
    LogCapture log;
    EXPECT_TRUE(verify_ostrel_vendor_wifi_config_integrity(dir_.path().c_str()));
    EXPECT_EQ(log.lines(), set.lines);
  }

  // A set with a wrong checksum is no set that the host's "true" can pass.
  const ConfigSet broken(dir_.path(), /*intact=*/false);
  // broken has overwritten the config info in the same directory, so the checks of the intact set
  // must come before it.
  EXPECT_FALSE(own_verify_config_set_integrity(dir_.path(), ostrel_wifi::FileVerdictSink()));
  EXPECT_FALSE(verify_ostrel_vendor_wifi_config_integrity(dir_.path().c_str()));
}

TEST_F(OwnBindingsTest, AuthenticityEntryPointsAnswerRight) {
  ASSERT_NE(own_verify_config_set_authenticity, nullptr);
  test_support::SignedSet set;
  set.write_signed(5);
  ostrel_wifi::SignatureVerdict signature;
  {
    LogCapture log;
    EXPECT_TRUE(
        own_verify_config_set_authenticity(set.dir(), set.keys_dir(), 5, nullptr, &signature));
    // The host's definition never writes through the pointer, so a matching key_id shows that the
    // library's own code ran.
    EXPECT_EQ(signature.key_id, test_support::trusted_key().id_hex());
    EXPECT_TRUE(verify_ostrel_vendor_wifi_config_authenticity(set.dir().c_str(),
                                                              set.keys_dir().c_str(), 5));
    const Lines checked = {test_support::digests_line(set.dir() + "a.bin"),
                           test_support::digests_line(set.dir() + "sub/b.bin")};
    // Both calls log into the same capture, and each goes through a.bin and then sub/b.bin, so
    // that pair is expected twice, four lines in all.
    Lines twice = checked;
    twice.insert(twice.end(), checked.begin(), checked.end());
    EXPECT_EQ(log.lines(), twice);
  }
  // The set is not signed again after this, so a.bin no longer matches what was signed; the host's
  // definition would still say true.
  write_file(set.dir() + "a.bin", "tampered");
  LogCapture log;
  EXPECT_FALSE(own_verify_config_set_authenticity(set.dir(), set.keys_dir(), 5, nullptr, nullptr));
  EXPECT_FALSE(
      verify_ostrel_vendor_wifi_config_authenticity(set.dir().c_str(), set.keys_dir().c_str(), 5));
}

// The built-in locations, in the private root that in_device_root.sh makes.
class OwnBindingsAtBuiltInLocationsTest : public test_support::DeviceRootTest {};

TEST_F(OwnBindingsAtBuiltInLocationsTest, EntryPointsWithoutArgumentsAnswerRight) {
  ASSERT_NE(own_get_ota_updated_firmware_config_info, nullptr);
  const ConfigSet ota(kOtaFirmwareDir, /*intact=*/true);
  // The vendor info has version 3 and the OTA one 7, so reading the wrong location shows up as the
  // other's number.
  write_file(vendor(kConfigInfoFileName), encode_config_info(3));

  EXPECT_EQ(get_ostrel_default_vendor_wifi_config_version(), 3u);
  EXPECT_EQ(get_ostrel_ota_updated_wifi_config_version(), 7u);
  const auto info = own_get_ota_updated_firmware_config_info();
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->config_version(), 7u);
  // The forged info lists one file, the real one two.
  EXPECT_EQ(info->config_files_size(), 2);
  {
    LogCapture log;
    EXPECT_TRUE(verify_ostrel_ota_updated_wifi_config_integrity());
    EXPECT_EQ(log.lines(), ota.lines);
  }
  // Rewrites the same OTA directory, so it must follow the checks on the intact set.
  const ConfigSet broken(kOtaFirmwareDir, /*intact=*/false);
  EXPECT_FALSE(verify_ostrel_ota_updated_wifi_config_integrity());
}

}  // namespace
