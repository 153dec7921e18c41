// The trusted public keys: one PEM file each in a read-only directory.
#pragma once

#include <string>
#include <vector>

#include "common/status.h"
#include "platform/root.h"

namespace ostrel_wifi::authenticity {

struct TrustedKey {
  std::string id;  // the raw key id (signed_format.h)
  // The raw 32-byte Ed25519 public key: keys are told apart by these bytes,
  // so that one key in two files counts once.
  std::string public_key;
};

// The Ed25519 keys of every file in the directory dir (keys_dir names it
// in lines, ending in "/") whose name ends in ".pem", in
// the order of the names. A file that cannot be read, or holds anything but
// an Ed25519 public key exactly as `openssl pkey -pubout` writes it (a key
// of another type, another encoding, a point of small order), is skipped
// with one error line.
// Fails for SIGNATURE_INVALID, its message the system's reason, when the
// directory could not be held or cannot be listed; an empty list when it
// holds no usable key.
StatusOr<std::vector<TrustedKey>> load_trusted_keys(const platform::HeldDirectory& dir,
                                                    const std::string& keys_dir);

}  // namespace ostrel_wifi::authenticity
