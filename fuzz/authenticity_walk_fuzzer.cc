// Fuzzed config-info, signature and policy files through the authenticity
// check of a directory that holds a few real files, with two trusted
// Ed25519 keys made from fixed bytes; and the same set opened, which must
// open exactly when the check passes and then hold exactly the bytes
// checked.
//
// Input: one mode byte, two bytes (little-endian) giving the length of the
// config-info file, its bytes; with the mode's bit 1 set, two more bytes
// giving the length of the policy file of the keys directory and its bytes
// (without it, there is no policy file); then the signature file's bytes.
// With the mode's bit 0 set, a valid signature by the first trusted key
// over the config-info file is appended to the signature file, and with
// bit 2 one by the second, so that fuzzed lists, policies, compatibles and
// sizes reach the walk over the files.

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "fuzz_files.h"
#include "ostrel_wifi_firmware_config.h"

namespace {

using ConfigInfoSignatures = com::ostrel::wireless::corvane::quend::wifi::ConfigInfoSignatures;

// A trusted key, for the life of the process.
struct Key {
  EVP_PKEY* pkey;
  std::string id;  // its raw key id
};
Key g_keys[2];

void require(bool ok) {
  if (!ok) abort();
}

std::string keys_dir() { return fuzz::scratch_dir() + "keys/"; }
std::string set_dir() { return fuzz::scratch_dir() + "set/"; }

void write_string(const std::string& path, const std::string& bytes) {
  fuzz::write_bytes(path, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

Key make_key(unsigned char salt, const std::string& file_name) {
  unsigned char seed[32];
  for (unsigned i = 0; i < sizeof seed; ++i) seed[i] = static_cast<unsigned char>(i * 7 + salt);
  Key key;
  key.pkey = EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed, sizeof seed);
  require(key.pkey != nullptr);
  unsigned char* der = nullptr;
  const int size = i2d_PUBKEY(key.pkey, &der);
  require(size > 0);
  unsigned char digest[32];
  require(EVP_Digest(der, static_cast<size_t>(size), digest, nullptr, EVP_sha256(), nullptr) == 1);
  OPENSSL_free(der);
  key.id.assign(reinterpret_cast<const char*>(digest), 8);

  BIO* bio = BIO_new(BIO_s_mem());
  require(bio != nullptr && PEM_write_bio_PUBKEY(bio, key.pkey) == 1);
  char* pem = nullptr;
  const long pem_size = BIO_get_mem_data(bio, &pem);
  write_string(keys_dir() + file_name, std::string(pem, static_cast<size_t>(pem_size)));
  BIO_free(bio);
  return key;
}

std::string message_of(const std::string& config_info) {
  return std::string("ostrel-wifi-config-info-v1") + '\0' + config_info;
}

std::string sign(const Key& key, const std::string& message) {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  std::string signature(64, '\0');
  size_t size = signature.size();
  require(ctx != nullptr && EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key.pkey) == 1 &&
          EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(signature.data()), &size,
                         reinterpret_cast<const unsigned char*>(message.data()),
                         message.size()) == 1);
  EVP_MD_CTX_free(ctx);
  return signature;
}

bool verifies(const Key& key, const std::string& message, const std::string& signature) {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  const bool ok =
      ctx != nullptr && EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, key.pkey) == 1 &&
      EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(signature.data()),
                       signature.size(), reinterpret_cast<const unsigned char*>(message.data()),
                       message.size()) == 1;
  EVP_MD_CTX_free(ctx);
  return ok;
}

bool leaves(const std::string& name) {
  return name == ".." || name.rfind("../", 0) == 0 || name.find("/../") != std::string::npos ||
         (name.size() >= 3 && name.compare(name.size() - 3, 3, "/..") == 0);
}

// What an authentic verdict requires, checked independently of the library:
// each policy line a comment, blank or one of its two settings, which hold.
void check_authentic(const std::string& config_info, const std::string& signatures,
                     const std::string* policy) {
  FirmwareConfigInfo info;
  require(info.ParseFromString(config_info));
  require(info.has_config_version() && info.config_files_size() > 0);
  for (const ConfigFile& file : info.config_files()) {
    require(file.sha256_checksum().size() == 64 && file.sha1_checksum().size() == 40);
    require(file.has_size());
    require(!leaves(file.file_name().c_str()));
  }
  ConfigInfoSignatures parsed;
  require(parsed.ParseFromString(signatures));
  size_t signed_by = 0;
  for (const Key& key : g_keys) {
    size_t entries = 0;
    for (const auto& s : parsed.signatures()) {
      if (s.key_id() != key.id) continue;
      ++entries;
      if (verifies(key, message_of(config_info), s.signature())) ++signed_by;
    }
    require(entries <= 1);
  }
  size_t threshold = 1;
  for (size_t start = 0; policy != nullptr && start < policy->size();) {
    size_t end = policy->find('\n', start);
    if (end == std::string::npos) end = policy->size();
    const std::string line = policy->substr(start, end - start);
    start = end + 1;
    if (line.rfind("threshold=", 0) == 0) {
      threshold = std::strtoul(line.c_str() + 10, nullptr, 10);
    } else if (line.rfind("compatible=", 0) == 0) {
      require(info.has_compatible() && info.compatible() == line.substr(11));
    } else {
      require(line.empty() || line[0] == '#' || line.find_first_not_of(" \t") == std::string::npos);
    }
  }
  require(signed_by >= threshold && threshold >= 1);
}

// Every byte of fd, read with pread so that its offset stays as it was.
std::string bytes_at(int fd) {
  std::string bytes;
  char buffer[4096];
  for (ssize_t n; (n = pread(fd, buffer, sizeof buffer, static_cast<off_t>(bytes.size()))) > 0;)
    bytes.append(buffer, static_cast<size_t>(n));
  require(fd != -1);
  return bytes;
}

std::string file_bytes(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  require(fd != -1);
  const std::string bytes = bytes_at(fd);
  close(fd);
  return bytes;
}

// An opened set holds what it checked: the version and names of the
// config-info file, and the bytes of each file as they lie in the set
// (the listed files are never rewritten).
void check_opened(const ostrel_wifi_config_set* opened, const std::string& config_info,
                  const std::string& signatures) {
  FirmwareConfigInfo info;
  require(info.ParseFromString(config_info));
  require(ostrel_wifi_config_set_version(opened) == info.config_version());
  require(bytes_at(ostrel_wifi_config_set_config_info_fd(opened)) == config_info);
  require(bytes_at(ostrel_wifi_config_set_signature_fd(opened)) == signatures);
  const size_t count = static_cast<size_t>(info.config_files_size());
  require(ostrel_wifi_config_set_file_count(opened) == count);
  size_t end = 0;
  std::string all;  // every listed file's bytes, in list order
  for (size_t i = 0; i < count; ++i) {
    all += file_bytes(set_dir() + info.config_files(static_cast<int>(i)).file_name().c_str());
  }
  for (size_t i = 0; i < count; ++i) {
    const std::string name = info.config_files(static_cast<int>(i)).file_name().c_str();
    const char* held = ostrel_wifi_config_set_file_name(opened, i);
    require(held != nullptr && name == held);
    const std::string bytes = file_bytes(set_dir() + name);
    require(bytes_at(ostrel_wifi_config_set_file_fd(opened, i)) == bytes);
    // The same bytes in place: through the mapping, and at the file's
    // range of the set's one memory file, right after the previous file's.
    size_t size = 0, offset = 0;
    const void* data = ostrel_wifi_config_set_file_data(opened, i, &size);
    require(data != nullptr && std::string(static_cast<const char*>(data), size) == bytes);
    require(ostrel_wifi_config_set_file_range(opened, i, &offset, &size) && offset == end &&
            size == bytes.size());
    end += size;
  }
  require(bytes_at(ostrel_wifi_config_set_files_fd(opened)) == all);
  require(ostrel_wifi_config_set_file_fd(opened, count) == -1);
  require(ostrel_wifi_config_set_file_data(opened, count, nullptr) == nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::silence_log();
  const std::string& dir = fuzz::scratch_dir();
  for (const std::string& sub : {keys_dir(), set_dir(), set_dir() + "sub/"}) {
    require(mkdir(sub.c_str(), 0700) == 0);
  }
  g_keys[0] = make_key(1, "vendor.pem");
  g_keys[1] = make_key(2, "second.pem");
  // The seeds list these files with their checksums.
  write_string(set_dir() + "a.bin", "alpha\n");
  write_string(set_dir() + "sub/b.bin", "beta\n");
  write_string(set_dir() + "empty.bin", "");
  write_string(dir + "outside.bin", "alpha\n");
  require(symlink("a.bin", (set_dir() + "link.bin").c_str()) == 0);
  require(symlink("../outside.bin", (set_dir() + "out.bin").c_str()) == 0);
  require(mkfifo((set_dir() + "fifo").c_str(), 0600) == 0);
  return 0;
}

// The next length-prefixed piece of the input (two bytes, little-endian,
// then at most that many bytes).
std::string take_piece(const uint8_t** data, size_t* size) {
  if (*size < 2) {
    *size = 0;
    return std::string();
  }
  const size_t length = std::min<size_t>((*data)[0] | ((*data)[1] << 8), *size - 2);
  const std::string piece(reinterpret_cast<const char*>(*data + 2), length);
  *data += 2 + length;
  *size -= 2 + length;
  return piece;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const uint8_t mode = data[0];
  ++data;
  --size;
  const std::string config_info = take_piece(&data, &size);
  std::optional<std::string> policy;
  if ((mode & 2) != 0) policy = take_piece(&data, &size);
  std::string signatures(reinterpret_cast<const char*>(data), size);
  for (int k = 0; k < 2; ++k) {
    if ((mode & (k == 0 ? 1 : 4)) == 0) continue;
    ConfigInfoSignatures valid;
    auto* added = valid.add_signatures();
    added->set_key_id(g_keys[k].id);
    added->set_signature(sign(g_keys[k], message_of(config_info)));
    signatures += valid.SerializeAsString();  // an encoding's repeated fields concatenate
  }
  write_string(set_dir() + kConfigInfoFileName, config_info);
  write_string(set_dir() + kConfigInfoFileName + ".sig", signatures);
  const std::string policy_path = keys_dir() + "policy";
  if (policy) {
    write_string(policy_path, *policy);
  } else {
    unlink(policy_path.c_str());
  }

  const bool authentic =
      verify_ostrel_vendor_wifi_config_authenticity(set_dir().c_str(), keys_dir().c_str(), 2);
  if (authentic) check_authentic(config_info, signatures, policy ? &*policy : nullptr);

  ostrel_wifi_check_failure failure;
  ostrel_wifi_config_set* opened =
      open_ostrel_vendor_wifi_config_set(set_dir().c_str(), keys_dir().c_str(), 2, &failure);
  require((opened != nullptr) == authentic);
  require((failure.reason == OSTREL_WIFI_CHECK_OK) == authentic);
  if (opened != nullptr) check_opened(opened, config_info, signatures);
  close_ostrel_wifi_config_set(opened);
  return 0;
}
