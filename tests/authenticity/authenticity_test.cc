// The authenticity check of a signed config set: each way a set can fail,
// with the one line that says why, and the ways it passes.

#include <openssl/evp.h>
#include <openssl/sha.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "descriptor_checked_test.h"
#include "ed25519_cases.h"
#include "fixtures.h"
#include "ostrel_wifi_firmware_config.h"
#include "signed_set.h"

namespace {

using test_support::DescriptorCheckedTest;
using test_support::ed25519_der;
using test_support::error_line;
using test_support::kIdentityForgery;
using test_support::kIdentityPoint;
using test_support::LogCapture;
using test_support::other_key;
using test_support::public_pem_of_der;
using test_support::read_file;
using test_support::second_key;
using test_support::Signature;
using test_support::signature_by;
using test_support::signed_message_of;
using test_support::SignedEntry;
using test_support::SignedSet;
using test_support::TestKey;
using test_support::trusted_key;
using test_support::with_s_plus_l;
using test_support::write_file;
using Lines = std::vector<std::string>;

const TestKey& rsa_key() {
  static const TestKey key("RSA");
  return key;
}

const TestKey& p256_key() {
  static const TestKey key("P-256");
  return key;
}

std::string line(const std::string& message) {
  return error_line("authenticity check: " + message);
}

// The debug line of a listed file whose digests were computed, with the
// digests of the file as it is when the case runs.
std::string checked(const std::string& name) { return "{CHECKED:" + name + "}"; }

// The set of write_signed() with one entry changed, signed as it is.
std::string sign_with_entries(SignedSet& s, const std::vector<SignedEntry>& entries,
                              uint32_t version = 5) {
  const std::string bytes = s.write_info(version, entries);
  s.write_signatures({signature_by(trusted_key(), bytes)});
  s.trust(trusted_key());
  return bytes;
}

// What the check answers: its reason for an opened set, and the listed
// entry that failed.
struct Outcome {
  int reason;
  size_t file_index;
};
constexpr Outcome kAuthentic = {OSTREL_WIFI_CHECK_OK, SIZE_MAX};
constexpr Outcome refused(int reason, size_t file_index = SIZE_MAX) { return {reason, file_index}; }

// ---- Keys and signatures that the standard tools do not make

// The raw key of trusted_key(), the last 32 bytes of its DER.
std::string trusted_raw_key() {
  const std::string pem = trusted_key().public_pem();
  const size_t begin = pem.find('\n') + 1;
  const std::string base64 = pem.substr(begin, pem.find('\n', begin) - begin);
  std::string der(base64.size(), '\0');
  EVP_DecodeBlock(reinterpret_cast<unsigned char*>(&der[0]),
                  reinterpret_cast<const unsigned char*>(base64.data()),
                  static_cast<int>(base64.size()));
  return der.substr(12, 32);
}

std::string key_id_of_der(const std::string& der) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(der.data()), der.size(), digest);
  return std::string(reinterpret_cast<const char*>(digest), 8);
}

// The set of write_signed() with its only key file holding key_file.
void with_only_key_file(SignedSet& s, const std::string& key_file) {
  s.write_signed();
  write_file(s.keys_dir() + "vendor.pem", key_file);
}

// The set of write_signed() with the trusted key's valid signature filed
// under key_id.
void with_key_id(SignedSet& s, const std::string& key_id) {
  Signature renamed = signature_by(trusted_key(), s.write_signed());
  renamed.key_id = key_id;
  s.write_signatures({renamed});
}

struct Case {
  const char* what;
  std::function<void(SignedSet&)> arrange;
  Outcome outcome;
  Lines lines;  // with the placeholders of SignedSet::expand
  uint32_t min_version = 5;
};

const Case kCases[] = {
    // ---- accepted
    {"signed by the trusted key, version equal to the floor",
     [](SignedSet& s) { s.write_signed(); },
     kAuthentic,
     {checked("a.bin"), checked("sub/b.bin")}},
    {"version above the floor",
     [](SignedSet& s) { s.write_signed(); },
     kAuthentic,
     {checked("a.bin"), checked("sub/b.bin")},
     4},
    {"a listed name with a leading /",
     [](SignedSet& s) {
       SignedEntry a = s.add_file("a.bin", "alpha");
       a.file_name = "/a.bin";
       sign_with_entries(s, {a});
     },
     kAuthentic,
     {checked("/a.bin")}},
    {"signatures by two trusted keys of which only the second verifies",
     [](SignedSet& s) {
       const std::string bytes = s.write_signed();
       s.trust(second_key(), "second.pem");
       Signature bad = signature_by(second_key(), bytes);
       bad.signature[10] ^= 0x01;
       s.write_signatures(
           {signature_by(other_key(), bytes), bad, signature_by(trusted_key(), bytes)});
     },
     kAuthentic,
     {checked("a.bin"), checked("sub/b.bin")}},
    {"files other than *.pem in the keys directory are ignored",
     [](SignedSet& s) {
       s.write_signed();
       write_file(s.keys_dir() + "README", "not a key");
       write_file(s.keys_dir() + "old.pem.bak", "not a key either");
     },
     kAuthentic,
     {checked("a.bin"), checked("sub/b.bin")}},
    {"an unparsable key beside the trusted one is skipped with a line",
     [](SignedSet& s) {
       s.write_signed();
       write_file(s.keys_dir() + "broken.pem", "-----BEGIN PUBLIC KEY-----\ngarbage\n");
     },
     kAuthentic,
     {line("key file {K}broken.pem holds no PEM public key, skipped."), checked("a.bin"),
      checked("sub/b.bin")}},

    // ---- 1. the config-info file
    {"no config-info file",
     [](SignedSet& s) { s.trust(trusted_key()); },
     refused(OSTREL_WIFI_CHECK_CONFIG_INFO_UNREADABLE),
     {line("config info file {P} read error: No such file or directory.")}},
    {"a config-info file that does not parse",
     [](SignedSet& s) { write_file(s.info_path(), "\xff\xff\xff"); },
     refused(OSTREL_WIFI_CHECK_CONFIG_INFO_INVALID),
     {line("config info file {P} read error: Bad message.")}},
    {"a config-info file that lists nothing",
     [](SignedSet& s) { sign_with_entries(s, {}); },
     refused(OSTREL_WIFI_CHECK_CONFIG_INFO_INVALID),
     {line("config info file {P} lists no file.")}},
    {"no config version",
     [](SignedSet& s) {
       const std::string bytes = s.write_info(std::nullopt, {s.add_file("a.bin", "alpha")});
       s.write_signatures({signature_by(trusted_key(), bytes)});
       s.trust(trusted_key());
     },
     refused(OSTREL_WIFI_CHECK_CONFIG_INFO_INVALID),
     {line("config info file {P} carries no config version.")}},

    // ---- 2. the signature
    {"no signature file",
     [](SignedSet& s) {
       s.write_signed();
       unlink(s.signature_path().c_str());
     },
     refused(OSTREL_WIFI_CHECK_UNSIGNED),
     {line("signature file {S} read error: No such file or directory.")}},
    {"an empty signature file",
     [](SignedSet& s) {
       s.write_signed();
       write_file(s.signature_path(), "");
     },
     refused(OSTREL_WIFI_CHECK_SIGNATURE_INVALID),
     {line("no signature in {S} is by a trusted key.")}},
    {"a signature file that does not parse",
     [](SignedSet& s) {
       s.write_signed();
       write_file(s.signature_path(), "\x0a\xff");
     },
     refused(OSTREL_WIFI_CHECK_SIGNATURE_INVALID),
     {line("signature file {S} is not a valid encoding.")}},
    {"a signature file that is a FIFO",
     [](SignedSet& s) {
       s.write_signed();
       unlink(s.signature_path().c_str());
       mkfifo(s.signature_path().c_str(), 0600);
     },
     refused(OSTREL_WIFI_CHECK_SIGNATURE_INVALID),
     {line("signature file {S} read error: Invalid argument.")}},
    {"a signature file that is a symbolic link to a valid one",
     [](SignedSet& s) {
       s.write_signed();
       rename(s.signature_path().c_str(), (s.dir() + "real.sig").c_str());
       symlink("real.sig", s.signature_path().c_str());
     },
     refused(OSTREL_WIFI_CHECK_SIGNATURE_INVALID),
     {line("signature file {S} read error: Too many levels of symbolic links.")}},
    {"a signature of 63 bytes",
     [](SignedSet& s) {
       Signature cut = signature_by(trusted_key(), s.write_signed());
       cut.signature.pop_back();
       s.write_signatures({cut});
     },
     refused(OSTREL_WIFI_CHECK_SIGNATURE_INVALID),
     {line("signature by key {ID} in {S} is 63 bytes, not 64.")}},
    {"a signature of 65 bytes",
     [](SignedSet& s) {
       Signature longer = signature_by(trusted_key(), s.write_signed());
       longer.signature.push_back('\0');
       s.write_signatures({longer});
     },
     refused(OSTREL_WIFI_CHECK_SIGNATURE_INVALID),
     {line("signature by key {ID} in {S} is 65 bytes, not 64.")}},
    {"two signatures by one key, the second of which verifies",
     [](SignedSet& s) {
       const std::string bytes = s.write_signed();
       Signature bad = signature_by(trusted_key(), bytes);
       bad.signature[10] ^= 0x01;
       s.write_signatures({bad, signature_by(trusted_key(), bytes)});
     },
     refused(OSTREL_WIFI_CHECK_SIGNATURE_INVALID),
     {line("signature file {S} holds two signatures by key {ID}.")}},
    {"two signatures by one key that is not trusted",
     [](SignedSet& s) {
       const std::string bytes = s.write_signed();
       s.write_signatures({signature_by(other_key(), bytes), signature_by(trusted_key(), bytes),
                           signature_by(other_key(), bytes)});
     },
     refused(OSTREL_WIFI_CHECK_SIGNATURE_INVALID),
     {line("signature file {S} holds two signatures by key " + other_key().id_hex() + ".")}},
    {"signed only by a key that is not trusted",
     [](SignedSet& s) { s.write_signatures({signature_by(other_key(), s.write_signed())}); },
     refused(OSTREL_WIFI_CHECK_SIGNATURE_INVALID),
     {line("no signature in {S} is by a trusted key.")}},
    {"the trusted key's id on another key's signature",
     [](SignedSet& s) {
       Signature forged = signature_by(other_key(), s.write_signed());
       forged.key_id = trusted_key().id();
       s.write_signatures({forged});
     },
     refused(OSTREL_WIFI_CHECK_SIGNATURE_INVALID),
     {line("signature by key {ID} in {S} does not verify.")}},
    {"one byte of the signature flipped",
     [](SignedSet& s) {
       Signature flipped = signature_by(trusted_key(), s.write_signed());
       flipped.signature[0] ^= 0x80;
       s.write_signatures({flipped});
     },
     refused(OSTREL_WIFI_CHECK_SIGNATURE_INVALID),
     {line("signature by key {ID} in {S} does not verify.")}},
    {"one byte of the config-info file flipped",
     [](SignedSet& s) {
       std::string bytes = s.write_signed();
       // A byte of a.bin's SHA-1 text: the file still parses.
       const size_t at = bytes.find(test_support::sha1sum_of(s.dir() + "a.bin"));
       bytes[at] = bytes[at] == '0' ? '1' : '0';
       write_file(s.info_path(), bytes);
     },
     refused(OSTREL_WIFI_CHECK_SIGNATURE_INVALID),
     {line("signature by key {ID} in {S} does not verify.")}},
    {"the config-info file re-encoded: the same message in other bytes",
     [](SignedSet& s) {
       const std::string signed_bytes = s.write_signed(5);
       FirmwareConfigInfo info;
       ASSERT_TRUE(info.ParseFromString(signed_bytes));
       info.clear_config_version();
       // The version after the list instead of before it.
       const std::string reordered = info.SerializeAsString() + std::string("\x08\x05", 2);
       FirmwareConfigInfo reparsed;
       ASSERT_TRUE(reparsed.ParseFromString(reordered));
       ASSERT_EQ(reparsed.SerializeAsString(), signed_bytes);
       ASSERT_NE(reordered, signed_bytes);
       write_file(s.info_path(), reordered);
     },
     refused(OSTREL_WIFI_CHECK_SIGNATURE_INVALID),
     {line("signature by key {ID} in {S} does not verify.")}},
    {"R = identity and S = 0 under the trusted key's id",
     [](SignedSet& s) {
       s.write_signed();
       s.write_signatures({{trusted_key().id(), kIdentityForgery}});
     },
     refused(OSTREL_WIFI_CHECK_SIGNATURE_INVALID),
     {line("signature by key {ID} in {S} does not verify.")}},
    {"the trusted key's signature with S + L, a non-canonical S",
     [](SignedSet& s) {
       Signature non_canonical = signature_by(trusted_key(), s.write_signed());
       non_canonical.signature = with_s_plus_l(non_canonical.signature);
       s.write_signatures({non_canonical});
     },
     refused(OSTREL_WIFI_CHECK_SIGNATURE_INVALID),
     {line("signature by key {ID} in {S} does not verify.")}},
    {"the identity point as trusted key, with the forgery OpenSSL 3.0 accepts",
     [](SignedSet& s) {
       s.write_signed();
       const std::string der = ed25519_der(kIdentityPoint);
       write_file(s.keys_dir() + "vendor.pem", public_pem_of_der(der));
       s.write_signatures({{key_id_of_der(der), kIdentityForgery}});
     },
     refused(OSTREL_WIFI_CHECK_SIGNATURE_INVALID),
     {line("key file {K}vendor.pem holds an Ed25519 public key of small order, skipped."),
      line("no trusted key in {K}.")}},
    {"a key id one byte short",
     [](SignedSet& s) { with_key_id(s, trusted_key().id().substr(0, 7)); },
     refused(OSTREL_WIFI_CHECK_SIGNATURE_INVALID),
     {line("no signature in {S} is by a trusted key.")}},
    {"an empty key id",
     [](SignedSet& s) { with_key_id(s, ""); },
     refused(OSTREL_WIFI_CHECK_SIGNATURE_INVALID),
     {line("no signature in {S} is by a trusted key.")}},
    {"a key id that is the first half of the trusted key's",
     [](SignedSet& s) { with_key_id(s, trusted_key().id().substr(0, 4)); },
     refused(OSTREL_WIFI_CHECK_SIGNATURE_INVALID),
     {line("no signature in {S} is by a trusted key.")}},
    {"a key id that starts with the trusted key's, one byte longer",
     [](SignedSet& s) { with_key_id(s, trusted_key().id() + '\0'); },
     refused(OSTREL_WIFI_CHECK_SIGNATURE_INVALID),
     {line("no signature in {S} is by a trusted key.")}},
    // ---- a private key where public keys belong, named as such
    {"a private key in the keys directory",
     [](SignedSet& s) { with_only_key_file(s, trusted_key().private_pem()); },
     refused(OSTREL_WIFI_CHECK_SIGNATURE_INVALID),
     {line("key file {K}vendor.pem holds a private key, which does not belong on a device, "
           "skipped."),
      line("no trusted key in {K}.")}},
    {"keygen's two files copied into the keys directory: the public key verifies",
     [](SignedSet& s) {
       s.write_signed();
       write_file(s.keys_dir() + "vendor.pem", trusted_key().private_pem());
       s.trust(trusted_key(), "vendor.pub.pem");
     },
     kAuthentic,
     {line("key file {K}vendor.pem holds a private key, which does not belong on a device, "
           "skipped."),
      checked("a.bin"), checked("sub/b.bin")}},
    {"an encrypted private key",
     [](SignedSet& s) {
       with_only_key_file(s, "-----BEGIN ENCRYPTED PRIVATE KEY-----\nAAAA\n"
                             "-----END ENCRYPTED PRIVATE KEY-----\n");
     },
     refused(OSTREL_WIFI_CHECK_SIGNATURE_INVALID),
     {line("key file {K}vendor.pem holds a private key, which does not belong on a device, "
           "skipped."),
      line("no trusted key in {K}.")}},
    {"a label that only ends in the letters PRIVATE KEY is another label",
     [](SignedSet& s) {
       with_only_key_file(s,
                          "-----BEGIN NOTPRIVATE KEY-----\nAAAA\n-----END NOTPRIVATE KEY-----\n");
     },
     refused(OSTREL_WIFI_CHECK_SIGNATURE_INVALID),
     {line("key file {K}vendor.pem holds a PEM block labelled \"NOTPRIVATE KEY\", not \"PUBLIC "
           "KEY\", skipped."),
      line("no trusted key in {K}.")}},
    {"a label that is PRIVATE KEY in other words is another label",
     [](SignedSet& s) {
       with_only_key_file(s, "-----BEGIN PRIVATE KEYS-----\nAAAA\n-----END PRIVATE KEYS-----\n");
     },
     refused(OSTREL_WIFI_CHECK_SIGNATURE_INVALID),
     {line("key file {K}vendor.pem holds a PEM block labelled \"PRIVATE KEYS\", not \"PUBLIC "
           "KEY\", skipped."),
      line("no trusted key in {K}.")}},
    {"a key file with bytes after its PEM block",
     [](SignedSet& s) { with_only_key_file(s, trusted_key().public_pem() + "x"); },
     refused(OSTREL_WIFI_CHECK_SIGNATURE_INVALID),
     {line("key file {K}vendor.pem holds bytes after its PEM block, skipped."),
      line("no trusted key in {K}.")}},
    {"a key file with a comment before its PEM block",
     [](SignedSet& s) { with_only_key_file(s, "# vendor\n" + trusted_key().public_pem()); },
     refused(OSTREL_WIFI_CHECK_SIGNATURE_INVALID),
     {line("key file {K}vendor.pem holds bytes before its PEM block, skipped."),
      line("no trusted key in {K}.")}},
    {"a key file whose base64 does not decode",
     [](SignedSet& s) {
       std::string pem = trusted_key().public_pem();
       pem[pem.find('\n') + 1] = '*';
       with_only_key_file(s, pem);
     },
     refused(OSTREL_WIFI_CHECK_SIGNATURE_INVALID),
     {line("key file {K}vendor.pem holds a PEM block whose base64 does not decode, skipped."),
      line("no trusted key in {K}.")}},
    {"a key file whose base64 is split in two lines",
     [](SignedSet& s) {
       std::string pem = trusted_key().public_pem();
       pem.insert(pem.find('\n') + 31, "\n");
       with_only_key_file(s, pem);
     },
     refused(OSTREL_WIFI_CHECK_SIGNATURE_INVALID),
     {line("key file {K}vendor.pem holds a PEM block whose line 2 has 30 characters: its base64 "
           "must be in lines of 64, the last of 1 to 64, skipped."),
      line("no trusted key in {K}.")}},
    {"an Ed25519 key with one DER byte more",
     [](SignedSet& s) {
       with_only_key_file(s, public_pem_of_der(ed25519_der(trusted_raw_key()) + '\0'));
     },
     refused(OSTREL_WIFI_CHECK_SIGNATURE_INVALID),
     {line("key file {K}vendor.pem holds a public key of 45 DER bytes, not 44, skipped."),
      line("no trusted key in {K}.")}},
    {"an Ed25519 key whose DER prefix differs",
     [](SignedSet& s) {
       std::string der = ed25519_der(trusted_raw_key());
       der[11] = '\x01';  // the bit string's count of unused bits
       with_only_key_file(s, public_pem_of_der(der));
     },
     refused(OSTREL_WIFI_CHECK_SIGNATURE_INVALID),
     {line("key file {K}vendor.pem holds 44 DER bytes that do not begin as an Ed25519 public "
           "key's, skipped."),
      line("no trusted key in {K}.")}},
    {"a key that is no point of the curve",
     [](SignedSet& s) {
       with_only_key_file(
           s, public_pem_of_der(ed25519_der(std::string(1, '\x02') + std::string(31, '\0'))));
     },
     refused(OSTREL_WIFI_CHECK_SIGNATURE_INVALID),
     {line("key file {K}vendor.pem holds an Ed25519 public key that is not a valid point, "
           "skipped."),
      line("no trusted key in {K}.")}},
    {"the only trusted key is RSA",
     [](SignedSet& s) {
       s.write_signed();
       unlink((s.keys_dir() + "vendor.pem").c_str());
       s.trust(rsa_key(), "rsa.pem");
     },
     refused(OSTREL_WIFI_CHECK_SIGNATURE_INVALID),
     {line("key file {K}rsa.pem holds a key that is not Ed25519, skipped."),
      line("no trusted key in {K}.")}},
    {"the only trusted key is P-256",
     [](SignedSet& s) {
       s.write_signed();
       unlink((s.keys_dir() + "vendor.pem").c_str());
       s.trust(p256_key(), "p256.pem");
     },
     refused(OSTREL_WIFI_CHECK_SIGNATURE_INVALID),
     {line("key file {K}p256.pem holds a key that is not Ed25519, skipped."),
      line("no trusted key in {K}.")}},
    {"no keys directory",
     [](SignedSet& s) {
       s.write_signed();
       unlink((s.keys_dir() + "vendor.pem").c_str());
       rmdir(s.keys_dir().c_str());
     },
     refused(OSTREL_WIFI_CHECK_SIGNATURE_INVALID),
     {line("keys directory {K} cannot be read: No such file or directory.")}},
    {"an empty keys directory",
     [](SignedSet& s) {
       s.write_signed();
       unlink((s.keys_dir() + "vendor.pem").c_str());
     },
     refused(OSTREL_WIFI_CHECK_SIGNATURE_INVALID),
     {line("no trusted key in {K}.")}},
    {"a keys directory of garbage",
     [](SignedSet& s) {
       s.write_signed();
       write_file(s.keys_dir() + "vendor.pem", "garbage\n");
     },
     refused(OSTREL_WIFI_CHECK_SIGNATURE_INVALID),
     {line("key file {K}vendor.pem holds no PEM public key, skipped."),
      line("no trusted key in {K}.")}},
    {"a key file that is a symbolic link",
     [](SignedSet& s) {
       s.write_signed();
       rename((s.keys_dir() + "vendor.pem").c_str(), (s.keys_dir() + "vendor.key").c_str());
       symlink("vendor.key", (s.keys_dir() + "vendor.pem").c_str());
     },
     refused(OSTREL_WIFI_CHECK_SIGNATURE_INVALID),
     {line("key file {K}vendor.pem read error: Too many levels of symbolic links, skipped."),
      line("no trusted key in {K}.")}},

    // ---- 3. the version floor
    {"a version below the floor",
     [](SignedSet& s) { s.write_signed(5); },
     refused(OSTREL_WIFI_CHECK_ROLLBACK),
     {line("config version 5 in {P} is below 6: refused as a rollback.")},
     6},
    {"a bad signature is named before an old version",
     [](SignedSet& s) { s.write_signatures({signature_by(other_key(), s.write_signed(5))}); },
     refused(OSTREL_WIFI_CHECK_SIGNATURE_INVALID),
     {line("no signature in {S} is by a trusted key.")},
     6},

    // ---- 4. and 5. the listed files
    {"an old version is named before a mismatching file",
     [](SignedSet& s) {
       s.write_signed(5);
       write_file(s.dir() + "a.bin", "tampered");
     },
     refused(OSTREL_WIFI_CHECK_ROLLBACK),
     {line("config version 5 in {P} is below 6: refused as a rollback.")},
     6},
    {"an entry without sha256_checksum",
     [](SignedSet& s) {
       SignedEntry b = s.add_file("sub/b.bin", "beta");
       b.sha256_checksum.reset();
       sign_with_entries(s, {s.add_file("a.bin", "alpha"), b});
     },
     refused(OSTREL_WIFI_CHECK_FILE_REFUSED, 1),
     {checked("a.bin"), line("no sha256 checksum recorded for {D}sub/b.bin.")}},
    {"a SHA-256 mismatch",
     [](SignedSet& s) {
       SignedEntry a = s.add_file("a.bin", "alpha");
       a.sha256_checksum = std::string(64, 'a');
       sign_with_entries(s, {a, s.add_file("sub/b.bin", "beta")});
     },
     refused(OSTREL_WIFI_CHECK_FILE_MISMATCH, 0),
     {checked("a.bin"),
      line("sha256 checksum of {D}a.bin is {A256}, expected " + std::string(64, 'a') + ".")}},
    {"a SHA-1 mismatch with the right SHA-256",
     [](SignedSet& s) {
       SignedEntry a = s.add_file("a.bin", "alpha");
       a.sha1_checksum = std::string(40, 'a');
       sign_with_entries(s, {a});
     },
     refused(OSTREL_WIFI_CHECK_FILE_MISMATCH, 0),
     {checked("a.bin"),
      line("sha1 checksum of {D}a.bin is {A1}, expected " + std::string(40, 'a') + ".")}},
    {"a listed file changed after signing",
     [](SignedSet& s) {
       s.write_signed();
       write_file(s.dir() + "sub/b.bin", "BETA");
     },
     refused(OSTREL_WIFI_CHECK_FILE_MISMATCH, 1),
     // sha256sum's texts for "BETA" and "beta".
     {checked("a.bin"), checked("sub/b.bin"),
      line("sha256 checksum of {D}sub/b.bin is "
           "639181fd63cbad6e274ecd205b79f5c3e7c11971cac617ee8bddcac6e79b20e7, expected "
           "f44e64e75f3948e9f73f8dfa94721c4ce8cbb4f265c4790c702b2d41cfbf2753.")}},
    {"a missing listed file",
     [](SignedSet& s) {
       s.write_signed();
       unlink((s.dir() + "sub/b.bin").c_str());
     },
     refused(OSTREL_WIFI_CHECK_FILE_UNREADABLE, 1),
     {checked("a.bin"), line("cannot open {D}sub/b.bin: No such file or directory.")}},
    {"a listed name with a .. component",
     [](SignedSet& s) {
       SignedEntry a = s.add_file("a.bin", "alpha");
       a.file_name = "sub/../a.bin";
       sign_with_entries(s, {a});
     },
     refused(OSTREL_WIFI_CHECK_FILE_REFUSED, 0),
     {line("file name sub/../a.bin leaves the directory {D}, not checked.")}},
    {"a symbolic link leading outside the directory",
     [](SignedSet& s) {
       write_file(s.dir() + "../outside.bin", "alpha");
       SignedEntry link = s.add_file("a.bin", "alpha");
       link.file_name = "link.bin";
       symlink("../outside.bin", (s.dir() + "link.bin").c_str());
       sign_with_entries(s, {link});
     },
     refused(OSTREL_WIFI_CHECK_FILE_REFUSED, 0),
     {line("cannot open {D}link.bin: Too many levels of symbolic links.")}},
    {"a symbolic link staying inside the directory",
     [](SignedSet& s) {
       SignedEntry b = s.add_file("sub/b.bin", "beta");
       b.file_name = "again/b.bin";
       symlink("sub", (s.dir() + "again").c_str());
       sign_with_entries(s, {s.add_file("a.bin", "alpha"), b});
     },
     refused(OSTREL_WIFI_CHECK_FILE_REFUSED, 1),
     {checked("a.bin"), line("cannot open {D}again/b.bin: Too many levels of symbolic links.")}},
    {"a listed FIFO",
     [](SignedSet& s) {
       mkfifo((s.dir() + "fifo").c_str(), 0600);
       SignedEntry fifo = s.add_file("a.bin", "alpha");
       fifo.file_name = "fifo";
       sign_with_entries(s, {fifo});
     },
     refused(OSTREL_WIFI_CHECK_FILE_UNREADABLE, 0),
     {line("cannot open {D}fifo: Invalid argument.")}},
    {"a listed directory",
     [](SignedSet& s) {
       SignedEntry dir = s.add_file("sub/b.bin", "beta");
       dir.file_name = "sub";
       sign_with_entries(s, {dir});
     },
     refused(OSTREL_WIFI_CHECK_FILE_UNREADABLE, 0),
     {line("cannot open {D}sub: Is a directory.")}},
};

std::string expand(const SignedSet& s, const std::string& text) {
  std::string out = s.expand(text);
  const auto replace = [&](const std::string& name, const std::function<std::string()>& value) {
    for (size_t at; (at = out.find(name)) != std::string::npos;)
      out.replace(at, name.size(), value());
  };
  replace("{A256}", [&] { return test_support::sha256sum_of(s.dir() + "a.bin"); });
  replace("{A1}", [&] { return test_support::sha1sum_of(s.dir() + "a.bin"); });
  static constexpr char kChecked[] = "{CHECKED:";
  if (out.rfind(kChecked, 0) == 0) {
    const std::string name = out.substr(sizeof kChecked - 1, out.size() - sizeof kChecked);
    return test_support::digests_line(s.dir() + name);
  }
  return out;
}

class AuthenticityTest : public DescriptorCheckedTest {};

TEST_F(AuthenticityTest, EachCaseGivesItsVerdictAndItsLines) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    SignedSet set;
    c.arrange(set);
    Lines expected;
    for (const std::string& l : c.lines) expected.push_back(expand(set, l));
    const bool authentic = c.outcome.reason == OSTREL_WIFI_CHECK_OK;
    {
      LogCapture log;
      EXPECT_EQ(verify_ostrel_vendor_wifi_config_authenticity(
                    set.dir().c_str(), set.keys_dir().c_str(), c.min_version),
                authentic);
      EXPECT_EQ(log.lines(), expected);
    }

    // Opening the set runs the same check: the same lines, a set exactly
    // when it passes, and otherwise the reason.
    LogCapture log;
    ostrel_wifi_check_failure failure = {-1, 0};
    ostrel_wifi_config_set* opened = open_ostrel_vendor_wifi_config_set(
        set.dir().c_str(), set.keys_dir().c_str(), c.min_version, &failure);
    EXPECT_EQ(log.lines(), expected);
    EXPECT_EQ(opened != nullptr, authentic);
    EXPECT_EQ(failure.reason, c.outcome.reason);
    EXPECT_EQ(failure.file_index, c.outcome.file_index);
    if (opened != nullptr) {
      EXPECT_EQ(test_support::bytes_at(ostrel_wifi_config_set_config_info_fd(opened)),
                read_file(set.info_path()));
      EXPECT_EQ(test_support::bytes_at(ostrel_wifi_config_set_signature_fd(opened)),
                read_file(set.signature_path()));
      for (size_t i = 0; i < ostrel_wifi_config_set_file_count(opened); ++i) {
        EXPECT_EQ(test_support::bytes_at(ostrel_wifi_config_set_file_fd(opened, i)),
                  read_file(set.dir() + ostrel_wifi_config_set_file_name(opened, i)));
      }
    }
    close_ostrel_wifi_config_set(opened);
  }
}

}  // namespace
