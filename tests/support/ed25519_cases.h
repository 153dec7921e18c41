// Ed25519 keys and signatures that the standard tools never make, for the
// tests of the verifier and of the check that uses it.
#pragma once

#include <string>

namespace test_support {

// The identity point, encoded: a public key of small order.
extern const std::string kIdentityPoint;
// R = the identity point, S = 0: with the identity as public key,
// [S]B = R + [k]A holds for every message (OpenSSL 3.0 verifies it).
extern const std::string kIdentityForgery;

// signature with L, the group order, added to its S: the same point
// equation in a non-canonical encoding.
std::string with_s_plus_l(std::string signature);

// The DER SubjectPublicKeyInfo of a raw 32-byte Ed25519 key: a fixed
// prefix, then the key.
std::string ed25519_der(const std::string& raw_key);

// A DER SubjectPublicKeyInfo as `openssl pkey -pubout` would write it.
std::string public_pem_of_der(const std::string& der);

}  // namespace test_support
