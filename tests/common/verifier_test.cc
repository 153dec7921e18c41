// The Ed25519 verifier that every check calls (signed_format.h), against a
// peer's test suite, the 151 Project Wycheproof vectors of tests/data/, and
// against the forgeries that OpenSSL 3.0 accepts and libsodium does not.

#include <sodium.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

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
    std::string why;
    EXPECT_EQ(public_key_of_pem(group.at("publicKeyPem").get<std::string>(), &why), key) << why;
    for (const auto& test : group.at("tests")) {
      const std::string result = test.at("result").get<std::string>();
      SCOPED_TRACE("tcId " + std::to_string(test.at("tcId").get<int>()) + " (" + result + "): " +
                   test.at("comment").get<std::string>());
      const bool verified =
          verify_signature(key, bytes_of_hex(test.at("msg").get<std::string>()),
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
      {"the identity as key, R = identity, S = 0", test_support::kIdentityPoint, test_support::kIdentityForgery},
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
  test_support::write_file(work / "identity.pem",
                           test_support::public_pem_of_der(std::string(ostrel_wifi::common::kPublicKeyDerPrefix,
                                                  ostrel_wifi::common::kPublicKeyDerPrefixSize) +
                                      test_support::kIdentityPoint));
  test_support::write_file(work / "m.bin", "any message at all");
  test_support::write_file(work / "s.bin", test_support::kIdentityForgery);
  const std::string command = "openssl pkeyutl -verify -pubin -inkey " + (work / "identity.pem") +
                              " -rawin -in " + (work / "m.bin") + " -sigfile " +
                              (work / "s.bin") + " > " + (work / "out") + " 2>&1";
  EXPECT_EQ(system(command.c_str()), 0) << test_support::read_file(work / "out");
  EXPECT_EQ(test_support::read_file(work / "out"), "Signature Verified Successfully\n");
  EXPECT_FALSE(verify_signature(test_support::kIdentityPoint, "any message at all", test_support::kIdentityForgery));
  std::string why;
  EXPECT_FALSE(public_key_of_pem(test_support::read_file(work / "identity.pem"), &why));
  EXPECT_EQ(why, "holds an Ed25519 public key of small order");
}

}  // namespace
