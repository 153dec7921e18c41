// Ed25519 keys in exactly the files the standard tools write: one PEM block
// whose base64 holds the one DER form that RFC 8410 gives an Ed25519 key.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "common/status.h"

namespace ostrel_wifi::common {

inline constexpr size_t kPublicKeySize = 32;

// The DER of an Ed25519 SubjectPublicKeyInfo (`openssl pkey -pubout`): these
// 12 bytes, then the key.
inline constexpr char kPublicKeyDerPrefix[] = "\x30\x2a\x30\x05\x06\x03\x2b\x65\x70\x03\x21\x00";
inline constexpr size_t kPublicKeyDerPrefixSize = sizeof kPublicKeyDerPrefix - 1;

// The label of the PEM block that pem begins with ("PUBLIC KEY" of
// "-----BEGIN PUBLIC KEY-----"); nothing when pem does not begin with a
// whole BEGIN line.
std::optional<std::string> pem_label(std::string_view pem);

// The DER bytes of the one PEM block of pem labelled label, into *der,
// which is sized once: for a secret, the caller wipes *der and nothing else
// holds a copy. The text must be the block alone, as OpenSSL and keygen
// write it: "-----BEGIN <label>-----", base64 in lines of 64 characters
// (the last of 1 to 64, no blank line), "-----END <label>-----" and at most
// one line end. Otherwise fails, its message saying what the text holds
// instead, for the caller's line: what names the kind of key, as in "holds
// no PEM <what>".
Status decode_pem_block(std::string_view pem, const char* label, const char* what,
                        std::string* der);

// The raw 32-byte key of a PEM text as `openssl pkey -pubout` writes it.
// Otherwise fails, its message saying what the text holds instead (as
// "holds a key that is not Ed25519"); a point of small order, which
// verifies forged signatures, is refused too. A failure's reason is
// SIGNATURE_INVALID: no such key verifies anything.
StatusOr<std::string> public_key_of_pem(const std::string& pem);

}  // namespace ostrel_wifi::common
