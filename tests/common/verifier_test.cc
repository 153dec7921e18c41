// The Ed25519 verifier that every check calls (signed_format.h), against a
// peer's test suite, the 151 Project Wycheproof vectors of tests/data/, and
// against the forgeries that OpenSSL 3.0 accepts and libsodium does not.

#include <sodium.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/key_files.h"
#include "common/signed_format.h"
#include "ed25519_cases.h"
#include "files.h"

namespace {

using ostrel_wifi::common::public_key_of_pem;
using ostrel_wifi::common::verify_signature;

std::string bytes_of_hex(const std::string& hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

TEST(VerifierTest, EveryWycheproofVectorGetsItsResult) {
  std::ifstream in(TEST_DATA_DIR "/wycheproof/ed25519_test.json");
  ASSERT_TRUE(in) << "no " TEST_DATA_DIR "/wycheproof/ed25519_test.json";
  const nlohmann::json suite = nlohmann::json::parse(in);
  size_t valid = 0, invalid = 0;
  for (const auto& group : suite.at("testGroups")) {
    const std::string key = bytes_of_hex(group.at("publicKey").at("pk").get<std::string>());
    // The key as `openssl pkey -pubout` writes it reads as the same bytes.
    const ostrel_wifi::StatusOr<std::string> read =
        public_key_of_pem(group.at("publicKeyPem").get<std::string>());
    ASSERT_TRUE(read.ok()) << read.status().message();
    EXPECT_EQ(*read, key);
    for (const auto& test : group.at("tests")) {
      const std::string result = test.at("result").get<std::string>();
      SCOPED_TRACE("tcId " + std::to_string(test.at("tcId").get<int>()) + " (" + result +
                   "): " + test.at("comment").get<std::string>());
      const bool verified = verify_signature(key, bytes_of_hex(test.at("msg").get<std::string>()),
                                             bytes_of_hex(test.at("sig").get<std::string>()));
      EXPECT_EQ(verified, result == "valid");
      (result == "valid" ? valid : invalid) += 1;
    }
  }
  EXPECT_EQ(valid, 88u);
  EXPECT_EQ(invalid, 63u);
  EXPECT_EQ(valid + invalid, suite.at("numberOfTests").get<size_t>());
}

// The cases the peer's suite leaves out, each refused by the verifier
// itself, whatever the key file reader would have said.
TEST(VerifierTest, SmallOrderKeysAndRAndNonCanonicalSAreRefused) {
  unsigned char public_key[crypto_sign_PUBLICKEYBYTES], secret_key[crypto_sign_SECRETKEYBYTES];
  const unsigned char seed[crypto_sign_SEEDBYTES] = {7};
  crypto_sign_seed_keypair(public_key, secret_key, seed);
  const std::string key(reinterpret_cast<const char*>(public_key), sizeof public_key);
  const std::string message = "ostrel-wifi-config-info-v1";
  std::string signature(crypto_sign_BYTES, '\0');
  crypto_sign_detached(reinterpret_cast<unsigned char*>(&signature[0]), nullptr,
                       reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                       secret_key);
  ASSERT_TRUE(verify_signature(key, message, signature));

  const struct {
    const char* what;
    std::string key, signature;
  } kCases[] = {
      {"the identity as key, R = identity, S = 0", test_support::kIdentityPoint,
       test_support::kIdentityForgery},
      {"a real key, R = identity, S = 0", key, test_support::kIdentityForgery},
      {"S + L", key, test_support::with_s_plus_l(signature)},
      {"a key of 31 bytes", key.substr(1), signature},
      {"a signature of 63 bytes", key, signature.substr(1)},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(verify_signature(c.key, message, c.signature));
    EXPECT_FALSE(verify_signature(c.key, "another message", c.signature));
  }
}

// Why the cases above matter: OpenSSL 3.0's command line accepts the
// identity forgery for any message.
TEST(VerifierTest, OpensslAcceptsTheIdentityForgeryThatIsRefusedHere) {
  test_support::TempDir work;
  test_support::write_file(
      work / "identity.pem",
      test_support::public_pem_of_der(std::string(ostrel_wifi::common::kPublicKeyDerPrefix,
                                                  ostrel_wifi::common::kPublicKeyDerPrefixSize) +
                                      test_support::kIdentityPoint));
  test_support::write_file(work / "m.bin", "any message at all");
  test_support::write_file(work / "s.bin", test_support::kIdentityForgery);
  const std::string command = "openssl pkeyutl -verify -pubin -inkey " + (work / "identity.pem") +
                              " -rawin -in " + (work / "m.bin") + " -sigfile " + (work / "s.bin") +
                              " > " + (work / "out") + " 2>&1";
  EXPECT_EQ(system(command.c_str()), 0) << test_support::read_file(work / "out");
  EXPECT_EQ(test_support::read_file(work / "out"), "Signature Verified Successfully\n");
  EXPECT_FALSE(verify_signature(test_support::kIdentityPoint, "any message at all",
                                test_support::kIdentityForgery));
  const ostrel_wifi::StatusOr<std::string> read =
      public_key_of_pem(test_support::read_file(work / "identity.pem"));
  EXPECT_FALSE(read.ok());
  EXPECT_EQ(read.status().reason(), OSTREL_WIFI_CHECK_SIGNATURE_INVALID);
  EXPECT_EQ(read.status().message(), "holds an Ed25519 public key of small order");
}

// base64 of bytes, on one line.
std::string base64_of(const std::string& bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(&out[0], out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.pop_back();  // its NUL byte
  return out;
}

// base64 folded into lines of these lengths (the rest on the last), each
// line ended.
std::string folded(const std::string& base64, const std::vector<size_t>& lengths) {
  std::string out;
  size_t at = 0;
  for (const size_t length : lengths) {
    out += base64.substr(at, length) + "\n";
    at += length;
  }
  if (at < base64.size()) out += base64.substr(at) + "\n";
  return out;
}

std::string pem_of(const std::string& body, const char* label = "PUBLIC KEY") {
  return std::string("-----BEGIN ") + label + "-----\n" + body + "-----END " + label + "-----\n";
}

// A key file is read as OpenSSL and keygen write one, its base64 in lines of
// 64 characters, the last 1 to 64, and nothing else: each other folding is
// refused, naming its first line that is not so (line 1 is BEGIN).
TEST(KeyFileTest, OnlyTheBase64FoldingThatOpensslWritesIsRead) {
  // The base point's encoding, a valid key: its DER is one line of 60.
  const std::string key = "\x58" + std::string(31, '\x66');
  const std::string b64 = base64_of(std::string(ostrel_wifi::common::kPublicKeyDerPrefix,
                                                ostrel_wifi::common::kPublicKeyDerPrefixSize) +
                                    key);
  ASSERT_EQ(b64.size(), 60u);
  const std::string misfolded = "holds a PEM block whose line ";
  const std::string rule = " characters: its base64 must be in lines of 64, the last of 1 to 64";
  const struct {
    const char* what;
    std::string pem;
    std::string why;  // empty: read
  } cases[] = {
      {"as openssl pkey -pubout writes it", pem_of(b64 + "\n"), ""},
      {"without its last line end", pem_of(b64 + "\n").substr(0, 113), ""},
      {"split in two halves", pem_of(folded(b64, {30})), misfolded + "2 has 30" + rule},
      {"split before its last character", pem_of(folded(b64, {59})), misfolded + "2 has 59" + rule},
      {"one character a line", pem_of(folded(b64, std::vector<size_t>(59, 1))),
       misfolded + "2 has 1" + rule},
      {"a blank line before the base64", pem_of("\n" + b64 + "\n"), misfolded + "2 has 0" + rule},
      {"a blank line after the base64", pem_of(b64 + "\n\n"), misfolded + "2 has 60" + rule},
      {"a blank line inside the base64", pem_of(folded(b64, {30}).insert(31, "\n")),
       misfolded + "2 has 30" + rule},
      {"a line of 65", pem_of(b64 + "AAAAA\n"), misfolded + "2 has 65" + rule},
      {"a space after the base64", pem_of(b64 + " \n"),
       "holds a PEM block whose base64 does not decode"},
      {"a carriage return after the base64", pem_of(b64 + "\r\n"),
       "holds a PEM block whose base64 does not decode"},
      {"no base64 at all", pem_of(""), "holds a PEM block whose base64 does not decode"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ostrel_wifi::StatusOr<std::string> read = public_key_of_pem(c.pem);
    EXPECT_EQ(read.ok(), c.why.empty());
    if (read.ok()) {
      EXPECT_EQ(*read, key);
    } else {
      EXPECT_EQ(read.status().message(), c.why);
    }
  }
}

// Longer blocks (a private key, another kind of key) fold the same way:
// every line of 64 but the last.
TEST(KeyFileTest, ALongerBlockIsReadInLinesOf64) {
  const std::string der(100, '\x5a');  // 136 base64 characters
  const std::string b64 = base64_of(der);
  const std::string rule = " characters: its base64 must be in lines of 64, the last of 1 to 64";
  const struct {
    std::vector<size_t> lengths;
    std::string why;
  } cases[] = {
      {{64, 64}, ""},
      {{64, 64, 8}, ""},
      {{64}, "holds a PEM block whose line 3 has 72" + rule},
      {{64, 63}, "holds a PEM block whose line 3 has 63" + rule},
      {{72}, "holds a PEM block whose line 2 has 72" + rule},
      {{}, "holds a PEM block whose line 2 has 136" + rule},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lengths.size());
    std::string read;
    const ostrel_wifi::Status decoded = ostrel_wifi::common::decode_pem_block(
        pem_of(folded(b64, c.lengths)), "PUBLIC KEY", "public key", &read);
    EXPECT_EQ(decoded.ok(), c.why.empty());
    EXPECT_EQ(decoded.ok() ? read : decoded.message(), decoded.ok() ? der : c.why);
  }
  // A blank line after whole lines: the last line is the empty one.
  std::string read;
  const ostrel_wifi::Status decoded = ostrel_wifi::common::decode_pem_block(
      pem_of(folded(base64_of(std::string(96, '\x5a')), {64, 64}) + "\n"), "PUBLIC KEY",
      "public key", &read);
  EXPECT_FALSE(decoded.ok());
  EXPECT_EQ(decoded.message(), "holds a PEM block whose line 4 has 0" + rule);
}

}  // namespace
