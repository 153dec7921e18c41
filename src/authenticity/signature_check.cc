#include "authenticity/signature_check.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "authenticity/trusted_keys.h"
#include "common/hex.h"
#include "common/signed_format.h"
#include "common/small_files.h"
#include "platform/strings.h"

namespace ostrel_wifi::authenticity {
namespace {

// Records why the signature is not accepted and fails for reason, in the
// check's line.
Status refuse(SignatureVerdict* verdict, SignatureStatus status, int reason, const char* format,
              ...) __attribute__((format(printf, 4, 5)));
Status refuse(SignatureVerdict* verdict, SignatureStatus status, int reason, const char* format,
              ...) {
  va_list args;
  va_start(args, format);
  verdict->status = status;
  verdict->reason = platform::StringPrintV(format, args);
  va_end(args);
  return failure(reason, "authenticity check: %s.", verdict->reason.c_str());
}

const TrustedKey* find_key(const std::vector<const TrustedKey*>& keys, const std::string& id) {
  for (const TrustedKey* key : keys) {
    if (key->id == id) return key;
  }
  return nullptr;
}

// Keys count by their bytes: one key in two files is one key, kept once.
std::vector<const TrustedKey*> distinct_keys(const std::vector<TrustedKey>& keys) {
  std::vector<const TrustedKey*> distinct;
  for (const TrustedKey& key : keys) {
    const auto same_bytes = [&](const TrustedKey* kept) {
      return kept->public_key == key.public_key;
    };
    if (std::none_of(distinct.begin(), distinct.end(), same_bytes)) distinct.push_back(&key);
  }
  return distinct;
}

// A signature by a trusted key that was not accepted: the key's id, and
// what was wrong.
struct Failure {
  std::string id, what;
};

// The one line of a set signed by fewer than threshold distinct trusted
// keys. With a threshold of 1 it names the first failure, or says that no
// signature is by a trusted key; above 1 it counts, and names the first
// failure too.
Status refuse_below_threshold(SignatureVerdict* verdict, const char* path, size_t verified,
                              size_t threshold, const std::optional<Failure>& failure) {
  if (threshold == 1) {
    if (failure) {
      return refuse(verdict, SignatureStatus::kInvalid, OSTREL_WIFI_CHECK_SIGNATURE_INVALID,
                    "signature by key %s in %s %s", failure->id.c_str(), path,
                    failure->what.c_str());
    }
    return refuse(verdict, SignatureStatus::kInvalid, OSTREL_WIFI_CHECK_SIGNATURE_INVALID,
                  "no signature in %s is by a trusted key", path);
  }
  const std::string named =
      failure ? "; signature by key " + failure->id + " " + failure->what : std::string();
  return refuse(verdict, SignatureStatus::kInvalid, OSTREL_WIFI_CHECK_THRESHOLD_NOT_MET,
                "signature file %s: signatures by %zu distinct trusted %s verify, %zu required%s",
                path, verified, verified == 1 ? "key" : "keys", threshold, named.c_str());
}

// A key id that two signatures carry: such a file is malformed, and
// refusing it keeps a check at one verification per trusted key.
std::optional<std::string> repeated_key_id(const common::ConfigInfoSignatures& signatures) {
  std::vector<std::string> ids;
  for (const auto& signature : signatures.signatures()) ids.push_back(signature.key_id());
  std::sort(ids.begin(), ids.end());
  const auto repeated = std::adjacent_find(ids.begin(), ids.end());
  if (repeated == ids.end()) return std::nullopt;
  return *repeated;
}

}  // namespace

Status check_signature(int dir_fd, const std::string& signature_path,
                       const platform::HeldDirectory& keys_held, const std::string& keys_dir,
                       const std::string& config_info_bytes, SignatureVerdict* verdict,
                       std::string* encoded_out, Policy* policy,
                       std::vector<std::string>* key_ids) {
  const char* path = signature_path.c_str();
  std::string read;
  std::string& encoded = encoded_out != nullptr ? *encoded_out : read;
  const std::string name = std::string(kConfigInfoFileName) + common::kSignatureFileSuffix;
  if (!common::read_signature_file(dir_fd, name.c_str(), &encoded)) {
    const int error = errno;
    if (error == ENOENT) {
      return refuse(verdict, SignatureStatus::kUnsigned, OSTREL_WIFI_CHECK_UNSIGNED,
                    "signature file %s read error: %s", path, strerror(error));
    }
    return refuse(verdict, SignatureStatus::kInvalid, OSTREL_WIFI_CHECK_SIGNATURE_INVALID,
                  "signature file %s read error: %s", path, strerror(error));
  }
  common::ConfigInfoSignatures signatures;
  if (!signatures.ParseFromString(encoded)) {
    return refuse(verdict, SignatureStatus::kInvalid, OSTREL_WIFI_CHECK_SIGNATURE_INVALID,
                  "signature file %s is not a valid encoding", path);
  }

  if (const std::optional<std::string> id = repeated_key_id(signatures)) {
    return refuse(verdict, SignatureStatus::kInvalid, OSTREL_WIFI_CHECK_SIGNATURE_INVALID,
                  "signature file %s holds two signatures by key %s", path,
                  common::encode_hex(*id).c_str());
  }

  const StatusOr<std::vector<TrustedKey>> keys = load_trusted_keys(keys_held, keys_dir);
  if (!keys.ok()) {
    return refuse(verdict, SignatureStatus::kInvalid, OSTREL_WIFI_CHECK_SIGNATURE_INVALID,
                  "keys directory %s cannot be read: %s", keys_dir.c_str(),
                  keys.status().message().c_str());
  }
  if (keys->empty()) {
    return refuse(verdict, SignatureStatus::kInvalid, OSTREL_WIFI_CHECK_SIGNATURE_INVALID,
                  "no trusted key in %s", keys_dir.c_str());
  }
  const std::vector<const TrustedKey*> distinct = distinct_keys(*keys);
  for (const TrustedKey* key : distinct) key_ids->push_back(key->id);
  StatusOr<Policy> in_force = read_policy(keys_held, keys_dir, distinct.size());
  if (!in_force.ok()) {
    return refuse(verdict, SignatureStatus::kInvalid, in_force.status().reason(), "%s",
                  in_force.status().message().c_str());
  }
  *policy = std::move(*in_force);

  // One signature per key id and one key per key id: each distinct key is
  // verified at most once, and each signature that verifies counts a key
  // of its own.
  const std::string message = common::signed_message(config_info_bytes);
  // The ids of the keys that counted, in the signature file's order.
  std::vector<std::string> verified_ids;
  // The first signature by a trusted key that fails says why, should fewer
  // than the threshold verify.
  std::optional<Failure> first_failure;
  for (const auto& signature : signatures.signatures()) {
    const TrustedKey* key = find_key(distinct, signature.key_id());
    if (key == nullptr) continue;
    std::string id = common::encode_hex(key->id);
    if (signature.signature().size() != common::kSignatureSize) {
      if (!first_failure) {
        first_failure = Failure{std::move(id), platform::StringPrintf("is %zu bytes, not %zu",
                                                                      signature.signature().size(),
                                                                      common::kSignatureSize)};
      }
    } else if (common::verify_signature(key->public_key, message, signature.signature())) {
      verified_ids.push_back(std::move(id));
      if (verified_ids.size() >= policy->threshold) {
        // Copied before the status is set: kValid never stands without its
        // key ids, should the copy run out of memory.
        verdict->key_id = verified_ids.front();
        verdict->key_ids = std::move(verified_ids);
        verdict->status = SignatureStatus::kValid;
        return Status();
      }
    } else if (!first_failure) {
      first_failure = Failure{std::move(id), "does not verify"};
    }
  }
  return refuse_below_threshold(verdict, path, verified_ids.size(), policy->threshold,
                                first_failure);
}

}  // namespace ostrel_wifi::authenticity
