// Signing keys as the tool reads them: exactly the files openssl writes,
// and signatures byte for byte those of the signing code before libsodium
// (tests/data/signed-before-libsodium/, made with the EVP signing code).

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "files.h"
#include "shell_test.h"

namespace {

using tool_test::Outcome;

using test_support::read_file;
using test_support::write_file;

constexpr char kInfo[] = "ostrel_wifi_firmware_config_info.pb";
constexpr char kSig[] = "ostrel_wifi_firmware_config_info.pb.sig";
const std::string kBefore = TEST_DATA_DIR "/signed-before-libsodium/";

class PrivateKeysTest : public tool_test::ShellTest {
 protected:
  // The set signed before libsodium, without its signature file.
  void copy_unsigned_set() {
    write_file(set_ + kInfo, read_file(kBefore + "set/" + kInfo));
    write_file(set_ + "wlan/board.bin", read_file(kBefore + "set/wlan/board.bin"));
    write_file(set_ + "regdb.bin", read_file(kBefore + "set/regdb.bin"));
  }

  const std::string set_ = work_ / "set/";
};

TEST_F(PrivateKeysTest, TheSameKeyIdsAndSignatureFileAsBefore) {
  EXPECT_EQ(tool("keyid " + kBefore + "vendor.pem").out, read_file(kBefore + "vendor.keyid"));
  // A private key's id is that of its public half.
  EXPECT_EQ(tool("keyid " + kBefore + "vendor.key").out, read_file(kBefore + "vendor.keyid"));

  copy_unsigned_set();
  const Outcome r = tool("sign --key " + kBefore + "vendor.key " + set_);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(set_ + kSig), read_file(kBefore + "set/" + kSig));

  // And the signature file made before verifies with the new verifier: the
  // check goes past the signature to the listed files, where a set packed
  // before sizes were recorded stops, asking to be re-packed.
  write_file(work_ / "keys/vendor.pem", read_file(kBefore + "vendor.pem"));
  const Outcome verified =
      tool("verify --keys " + (work_ / "keys/") + " --dir " + kBefore + "set/");
  EXPECT_EQ(verified.status, 1);
  EXPECT_EQ(verified.out, kBefore + "set/: NOT authentic\n");
  EXPECT_EQ(verified.err, "E WiFiFirmwareConfigLib: authenticity check: no size recorded for " +
                              kBefore +
                              "set/wlan/board.bin: re-pack the set, which records every "
                              "file's size.\n");
}

TEST_F(PrivateKeysTest, AnythingButAPlainEd25519KeyIsRefusedAndNothingWritten) {
  const std::string key = kBefore + "vendor.key";
  openssl("pkey -in " + key + " -aes256 -passout pass:secret -out " + (work_ / "encrypted.key"));
  openssl("genpkey -algorithm x25519 -out " + (work_ / "x25519.key"));
  openssl("genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out " + (work_ / "p256.key"));
  write_file(work_ / "trailing.key", read_file(key) + "x");
  const struct {
    std::string key, why;
  } kCases[] = {
      {work_ / "encrypted.key",
       "encrypted private keys are not supported: decrypt it with openssl pkey"},
      {kBefore + "vendor.pem", "holds a PEM block labelled \"PUBLIC KEY\", not \"PRIVATE KEY\""},
      {work_ / "trailing.key", "holds bytes after its PEM block"},
      {work_ / "x25519.key", "holds 48 DER bytes that do not begin as an Ed25519 private key's"},
      {work_ / "p256.key", "holds a private key of 138 DER bytes, not the 48 of an Ed25519 key"},
      {work_ / "absent.key", "No such file or directory"},
  };
  copy_unsigned_set();
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.key);
    const Outcome r = tool("sign --key " + c.key + " " + set_);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "wifi-fw-config: " + c.key + ": " + c.why + "; nothing written\n");
    EXPECT_EQ(std::fopen((set_ + kSig).c_str(), "r"), nullptr);
  }
  // keyid refuses the private keys that sign refuses, in the same words
  // (the public key, which keyid takes, aside).
  for (const auto& c : kCases) {
    if (c.key == kBefore + "vendor.pem") continue;
    SCOPED_TRACE(c.key);
    const Outcome r = tool("keyid " + c.key);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "wifi-fw-config: " + c.key + ": " + c.why + "\n");
  }
}

}  // namespace
