// Keys and signatures made by OpenSSL's own command line are accepted: the
// signed message, the key id and the key files are those of the standard
// tools. Messages and signatures go through regular files: OpenSSL 3.0's
// one-shot Ed25519 cannot read a pipe.

#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "ostrel_wifi_firmware_config.h"
#include "signed_set.h"

namespace {

using test_support::read_file;
using test_support::SignedSet;
using test_support::TempDir;
using test_support::write_file;

void run(const std::string& command) {
  ASSERT_EQ(system((command + " 2>&1").c_str()), 0) << command;
}

std::string bytes_of_hex(const std::string& hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

TEST(OpensslInteropTest, SignatureByOpensslPkeyutlVerifies) {
  TempDir work;
  SignedSet set;
  const std::string key = work / "vendor.key";
  const std::string pub = set.keys_dir() + "vendor.pem";
  run("mkdir -p " + set.keys_dir());
  run("openssl genpkey -algorithm ed25519 -out " + key);
  run("openssl pkey -in " + key + " -pubout -out " + pub);

  const std::string bytes =
      set.write_info(4, {set.add_file("a.bin", "alpha"), set.add_file("sub/b.bin", "beta")});
  write_file(work / "m.bin", test_support::signed_message_of(bytes));
  run("openssl pkeyutl -sign -rawin -inkey " + key + " -in " + (work / "m.bin") + " -out " +
      (work / "s.bin"));
  // The key id: SHA-256 of the DER SubjectPublicKeyInfo, its first 8 bytes.
  run("openssl pkey -pubin -in " + pub + " -outform DER -out " + (work / "pub.der"));
  const std::string id = bytes_of_hex(test_support::sha256sum_of(work / "pub.der").substr(0, 16));
  set.write_signatures({{id, read_file(work / "s.bin")}});

  EXPECT_TRUE(
      verify_ostrel_vendor_wifi_config_authenticity(set.dir().c_str(), set.keys_dir().c_str(), 4));
  ostrel_wifi::SignatureVerdict verdict;
  EXPECT_TRUE(verify_config_set_authenticity(set.dir(), set.keys_dir(), 4, nullptr, &verdict));
  EXPECT_EQ(bytes_of_hex(verdict.key_id), id);

  // The same signature over anything else fails: the message is exact.
  write_file(set.info_path(), bytes + std::string(1, '\0'));
  test_support::LogCapture log;
  EXPECT_FALSE(
      verify_ostrel_vendor_wifi_config_authenticity(set.dir().c_str(), set.keys_dir().c_str(), 4));
}

}  // namespace
