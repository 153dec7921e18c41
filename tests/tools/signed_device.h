// A device image whose vendor partition holds trusted keys, with sets
// packed and signed by the tool itself.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "files.h"
#include "signing.h"

namespace tool_test {

using Files = std::vector<std::pair<std::string, std::string>>;  // name, content

class SignedDevice {
 public:
  // The default copy at version 6, listing factory.bin, unsigned; the
  // trusted key in the keys directory; no OTA copy yet.
  SignedDevice();

  const std::string& root() const { return root_.path(); }
  std::string vendor() const { return root_ / "vendor/firmware/"; }
  std::string ota() const { return root_ / "data/vendor/firmware/wifi/"; }
  std::string keys() const { return vendor() + "ostrel_wifi_firmware_config_keys/"; }
  // The trusted key's id, as the tool prints it.
  std::string key_id() const;
  // text with "{ROOT}", "{VENDOR}", "{OTA}", "{KEYS}" and "{ID}" replaced by
  // the device's.
  std::string expand(std::string text) const;

  // Writes files into dir and packs them there at version, signed by key
  // through `wifi-fw-config pack --sign`.
  void pack_signed(const std::string& dir, uint32_t version, const Files& files,
                   const test_support::TestKey& key);
  // The same, signed by the trusted key, as the OTA copy.
  void pack_ota(uint32_t version, const Files& files);

 private:
  test_support::TempDir root_, work_;
};

}  // namespace tool_test
