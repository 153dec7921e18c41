/*
 * Builds a device image on disk by writing files and running the tool's own pack command over
 * them. The constructor lays down the unsigned default copy and the trusted public key; signed
 * sets are added later, through one packing routine that the OTA variant shares. A failing tool
 * run throws, so no test goes on with a half-built image.
 */
#include "signed_device.h"

#include <stdexcept>

#include "signed_set.h"
#include "tool_process.h"

namespace tool_test {
namespace {

void must(const Outcome& outcome, const std::string& what) {
  if (outcome.status != 0) throw std::runtime_error(what + " failed: " + outcome.err);
}

}  // namespace

SignedDevice::SignedDevice() {
  test_support::write_file(vendor() + "factory.bin", "factory board");
  must(run_tool({"pack", "--config-version", "6", "--dir", vendor(), "factory.bin"}),
       "packing the default copy");
  test_support::write_file(keys() + "vendor.pem", test_support::trusted_key().public_pem());
}

std::string SignedDevice::key_id() const { return test_support::trusted_key().id_hex(); }

void SignedDevice::pack_signed(const std::string& dir, uint32_t version, const Files& files,
                               const test_support::TestKey& key) {
  // Kept in the work directory, so the private key never lands in the image; the id in the name
  // keeps different keys apart.
  const std::string key_file = work_ / ("key-" + key.id_hex() + ".pem");
  test_support::write_file(key_file, key.private_pem());
  std::vector<std::string> args = {
      "pack", "--config-version", std::to_string(version), "--dir", dir, "--sign", key_file};
  for (const auto& [name, content] : files) {
    // Plain concatenation: dir must end in a slash. Files are written before pack runs over them.
    test_support::write_file(dir + name, content);
    args.push_back(name);
  }
  must(run_tool(args), "packing " + dir);
}

void SignedDevice::pack_ota(uint32_t version, const Files& files) {
  pack_signed(ota(), version, files, test_support::trusted_key());
}

std::string SignedDevice::expand(std::string text) const {
  const std::pair<const char*, std::string> names[] = {{"{ROOT}", root()},
                                                       {"{VENDOR}", vendor()},
                                                       {"{OTA}", ota()},
                                                       {"{KEYS}", keys()},
                                                       {"{ID}", key_id()}};
  for (const auto& [name, value] : names) {
    // Each search restarts at the beginning, so a value must not contain its own placeholder, or
    // this would never end. "{OTA}board.bin" becomes the OTA directory's path followed by
    // board.bin.
    for (size_t at; (at = text.find(name)) != std::string::npos;) {
      text.replace(at, std::string(name).size(), value);
    }
  }
  return text;
}

}  // namespace tool_test
