// A signed config set in a temporary directory, for the tests of the
// authenticity check: the set in <root>/set/, its trusted keys in
// <root>/keys/.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fixtures.h"
#include "ostrel_wifi_firmware_config.h"
#include "signing.h"

namespace test_support {

// A listed file as a signed set records it; an unset field is left out.
struct SignedEntry {
  std::string file_name;
  std::optional<std::string> sha1_checksum;
  std::optional<std::string> sha256_checksum;
  std::optional<uint64_t> size;
};

// The encoding of a FirmwareConfigInfo with the given version, entries and
// compatible.
std::string encode_signed_config_info(std::optional<uint32_t> version,
                                      const std::vector<SignedEntry>& entries,
                                      const std::optional<std::string>& compatible = std::nullopt);

// Keys made once per test program: generating RSA keys is slow. The second
// and third are for sets signed by several keys.
const TestKey& trusted_key();
const TestKey& other_key();
const TestKey& second_key();
const TestKey& third_key();

class SignedSet {
 public:
  SignedSet();

  const std::string& dir() const { return dir_; }
  const std::string& keys_dir() const { return keys_dir_; }
  std::string info_path() const { return dir_ + kConfigInfoFileName; }
  std::string signature_path() const { return info_path() + ".sig"; }
  std::string policy_path() const { return keys_dir_ + "policy"; }

  // Writes a listed file; its entry carries the checksums of sha1sum and
  // sha256sum, and its size.
  SignedEntry add_file(const std::string& name, const std::string& content);
  // Writes the config-info file and returns its bytes.
  std::string write_info(std::optional<uint32_t> version, const std::vector<SignedEntry>& entries,
                         const std::optional<std::string>& compatible = std::nullopt);
  void write_signatures(const std::vector<Signature>& signatures);
  // Puts key's public PEM into the keys directory under name.
  void trust(const TestKey& key, const std::string& name = "vendor.pem");
  // Writes the policy file of the keys directory.
  void write_policy(const std::string& text);

  // A set of a.bin and sub/b.bin at config version 5, signed by
  // trusted_key(), which the keys directory holds. Returns the config-info
  // bytes.
  std::string write_signed(uint32_t version = 5);

  // Text with "{D}" (the set), "{K}" (the keys), "{P}" (the config-info
  // file), "{S}" (the signature file), "{L}" (the policy file), "{ID}"
  // (trusted_key()'s id), "{ID2}" and "{ID3}" (second_key()'s and
  // third_key()'s) replaced.
  std::string expand(const std::string& text) const;

 private:
  TempDir root_;
  std::string dir_, keys_dir_;
};

Signature signature_by(const TestKey& key, const std::string& config_info_bytes);

}  // namespace test_support
