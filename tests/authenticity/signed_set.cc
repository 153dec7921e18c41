/*
 * Builds signed config sets on disk, in the state a test asks for. SignedSet derives its paths
 * from a temporary root, and its methods write one part each: listed files, config info,
 * signatures, trusted keys and policy. The parts depend on each other in order: a file must exist
 * before its entry can carry checksums, and the config info must be encoded before it can be
 * signed. write_signed() runs that whole path, and a test then spoils one part on disk. The keys
 * are shared by the whole program, while each SignedSet has its own directories.
 */
#include "signed_set.h"

#include <sys/stat.h>

#include <cstring>

#include "ostrel_wifi_firmware_config.h"

namespace test_support {

std::string encode_signed_config_info(std::optional<uint32_t> version,
                                      const std::vector<SignedEntry>& entries,
                                      const std::optional<std::string>& compatible) {
  FirmwareConfigInfo info;
  if (version) info.set_config_version(*version);
  if (compatible) info.set_compatible(*compatible);
  // Entries are encoded in the order given and with no checks, so a test can also encode a set
  // that the library should refuse.
  for (const SignedEntry& e : entries) {
    ConfigFile* file = info.add_config_files();
    file->set_file_name(e.file_name);
    if (e.sha1_checksum) file->set_sha1_checksum(*e.sha1_checksum);
    if (e.sha256_checksum) file->set_sha256_checksum(*e.sha256_checksum);
    if (e.size) file->set_size(*e.size);
  }
  return info.SerializeAsString();
}

const TestKey& trusted_key() {
  // Built on the first call and kept until the program ends, so a key that no test asks for costs
  // nothing.
  static const TestKey key("ED25519");
  return key;
}

const TestKey& other_key() {
  static const TestKey key("ED25519");
  return key;
}

const TestKey& second_key() {
  static const TestKey key("ED25519");
  return key;
}

const TestKey& third_key() {
  static const TestKey key("ED25519");
  return key;
}

SignedSet::SignedSet() : dir_(root_ / "set/"), keys_dir_(root_ / "keys/") {
  // Only set/ is made here. Neither keys/ nor a subdirectory such as sub/ gets a mkdir in this
  // class.
  mkdir(dir_.c_str(), 0700);
}

SignedEntry SignedSet::add_file(const std::string& name, const std::string& content) {
  write_file(dir_ + name, content);
  // The checksums are read back from the written file. The entry does not follow later writes, so
  // rewriting the file afterwards makes a mismatch.
  return SignedEntry{name, sha1sum_of(dir_ + name), sha256sum_of(dir_ + name), content.size()};
}

std::string SignedSet::write_info(std::optional<uint32_t> version,
                                  const std::vector<SignedEntry>& entries,
                                  const std::optional<std::string>& compatible) {
  const std::string bytes = encode_signed_config_info(version, entries, compatible);
  write_file(info_path(), bytes);
  return bytes;
}

void SignedSet::write_signatures(const std::vector<Signature>& signatures) {
  write_file(signature_path(), encode_signatures(signatures));
}

void SignedSet::trust(const TestKey& key, const std::string& name) {
  write_file(keys_dir_ + name, key.public_pem());
}

void SignedSet::write_policy(const std::string& text) { write_file(policy_path(), text); }

std::string SignedSet::write_signed(uint32_t version) {
  const std::string bytes =
      write_info(version, {add_file("a.bin", "alpha"), add_file("sub/b.bin", "beta")});
  write_signatures({signature_by(trusted_key(), bytes)});
  trust(trusted_key());
  return bytes;
}

std::string SignedSet::expand(const std::string& text) const {
  // The closing brace is part of each name, so "{ID}" does not match inside "{ID2}". Building this
  // table makes all three keys, even for a text without placeholders.
  const std::pair<const char*, std::string> names[] = {{"{D}", dir_},
                                                       {"{K}", keys_dir_},
                                                       {"{P}", info_path()},
                                                       {"{S}", signature_path()},
                                                       {"{L}", policy_path()},
                                                       {"{ID2}", second_key().id_hex()},
                                                       {"{ID3}", third_key().id_hex()},
                                                       {"{ID}", trusted_key().id_hex()}};
  std::string out = text;
  for (const auto& [name, value] : names) {
    // The search starts from the beginning after each replacement, so a value must not contain its
    // own placeholder, or the loop would not end.
    for (size_t at; (at = out.find(name)) != std::string::npos;)
      out.replace(at, strlen(name), value);
  }
  return out;
}

Signature signature_by(const TestKey& key, const std::string& config_info_bytes) {
  // The signature covers signed_message_of() of the bytes, not the bare bytes, and carries the
  // key's id beside it.
  return Signature{key.id(), key.sign(signed_message_of(config_info_bytes))};
}

}  // namespace test_support
