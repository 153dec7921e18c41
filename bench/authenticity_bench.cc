// The authenticity check beside the integrity check, on the same signed set
// of 100 files of 16 KiB: the signature, and SHA-256 with SHA-1 in one pass
// over each file, against SHA-1 alone. And an opened set (the same check,
// every byte also copied into sealed memory files, then closed again)
// beside its floor, the authenticity check followed by one copy of the
// set's bytes into one sealed memory file, and beside the check alone: on
// 100 files of 16 KiB and on 4,096 files of 1 KiB.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "ostrel_wifi_firmware_config.h"
#include "paired.h"

namespace {

namespace fs = std::filesystem;

std::string hex_digest(const EVP_MD* md, const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &size, md, nullptr) != 1) abort();
  return hex_string(digest, size);
}

void write(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// <root>/set/ holds the signed set, <root>/keys/ its key; made once for
// each shape. bytes: every byte of the set, its files one after the other,
// as the floor copies them.
struct SignedSetFixture {
  std::string root, set, keys;
  std::string bytes;
};

std::vector<std::string> g_roots;  // removed at exit

const SignedSetFixture& signed_set(unsigned count = 100, size_t size = 16 << 10) {
  static std::map<std::pair<unsigned, size_t>, SignedSetFixture*> made;
  SignedSetFixture*& f = made[{count, size}];
  if (f == nullptr)
    f = [count, file_size = size] {
      auto* fx = new SignedSetFixture;
      std::string pattern = (fs::temp_directory_path() / "wifi-fw-bench-signed-XXXXXX").string();
      if (mkdtemp(pattern.data()) == nullptr) abort();
      fx->root = pattern + "/";
      fx->set = fx->root + "set/";
      fx->keys = fx->root + "keys/";
      fs::create_directories(fx->set + "wlan");
      fs::create_directories(fx->keys);

      FirmwareConfigInfo info;
      info.set_config_version(7);
      for (unsigned i = 0; i < count; ++i) {
        std::string bytes(file_size, '\0');
        for (size_t j = 0; j < bytes.size(); ++j)
          bytes[j] = static_cast<char>((j * 2654435761u + i) >> 13);
        const std::string name = "wlan/file_" + std::to_string(i) + ".bin";
        write(fx->set + name, bytes);
        fx->bytes += bytes;
        ConfigFile* file = info.add_config_files();
        file->set_file_name(name);
        file->set_sha1_checksum(hex_digest(EVP_sha1(), bytes));
        file->set_sha256_checksum(hex_digest(EVP_sha256(), bytes));
        file->set_size(bytes.size());
      }
      const std::string encoded = info.SerializeAsString();
      write(fx->set + kConfigInfoFileName, encoded);
      fx->bytes += encoded;

      EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
      unsigned char* der = nullptr;
      const int der_size = i2d_PUBKEY(key, &der);
      unsigned char id[32];
      if (der_size <= 0 || EVP_Digest(der, der_size, id, nullptr, EVP_sha256(), nullptr) != 1)
        abort();
      OPENSSL_free(der);
      const std::string message = std::string("ostrel-wifi-config-info-v1") + '\0' + encoded;
      std::string signature(64, '\0');
      size_t signature_size = signature.size();
      EVP_MD_CTX* ctx = EVP_MD_CTX_new();
      if (EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key) != 1 ||
          EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(signature.data()), &signature_size,
                         reinterpret_cast<const unsigned char*>(message.data()),
                         message.size()) != 1) {
        abort();
      }
      EVP_MD_CTX_free(ctx);
      com::ostrel::wireless::corvane::quend::wifi::ConfigInfoSignatures signatures;
      auto* added = signatures.add_signatures();
      added->set_key_id(std::string(reinterpret_cast<const char*>(id), 8));
      added->set_signature(signature);
      write(fx->set + kConfigInfoFileName + ".sig", signatures.SerializeAsString());
      fx->bytes += signatures.SerializeAsString();

      BIO* bio = BIO_new_file((fx->keys + "vendor.pem").c_str(), "w");
      if (bio == nullptr || PEM_write_bio_PUBKEY(bio, key) != 1) abort();
      BIO_free(bio);
      EVP_PKEY_free(key);
      if (g_roots.empty()) {
        atexit([] {
          std::error_code ignored;
          for (const std::string& root : g_roots) fs::remove_all(root, ignored);
        });
      }
      g_roots.push_back(fx->root);
      return fx;
    }();
  return *f;
}

// The least an opened set can cost beyond the check: one copy of the set's
// bytes into one sealed memory file, made, sized, written, sealed and closed.
bool copy_into_sealed_memory_file(const std::string& bytes) {
  const int fd = memfd_create("floor", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd == -1) return false;
  bool copied = ftruncate(fd, static_cast<off_t>(bytes.size())) == 0;
  for (size_t done = 0; copied && done < bytes.size();) {
    const ssize_t n =
        pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    copied = n > 0;
    if (copied) done += static_cast<size_t>(n);
  }
  copied = copied &&
           fcntl(fd, F_ADD_SEALS, F_SEAL_WRITE | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) == 0;
  close(fd);
  return copied;
}

// An opened set of count files of size bytes, opened and closed (making and
// releasing its memory files belongs to its cost), beside its floor and
// beside the check alone: vs_floor and vs_authenticity are the ratios.
std::vector<bench::Variant> snapshot_variants(unsigned count, size_t size) {
  const SignedSetFixture& f = signed_set(count, size);
  return std::vector<bench::Variant>{
      {"snapshot",
       [&f, count] {
         ostrel_wifi_config_set* set =
             open_ostrel_vendor_wifi_config_set(f.set.c_str(), f.keys.c_str(), 7, nullptr);
         const bool opened = ostrel_wifi_config_set_file_count(set) == count;
         close_ostrel_wifi_config_set(set);
         return opened;
       }},
      {"floor",
       [&f] {
         return verify_ostrel_vendor_wifi_config_authenticity(f.set.c_str(), f.keys.c_str(), 7) &&
                copy_into_sealed_memory_file(f.bytes);
       }},
      {"authenticity",
       [&f] {
         return verify_ostrel_vendor_wifi_config_authenticity(f.set.c_str(), f.keys.c_str(), 7);
       }},
  };
}

// The authenticity check against the integrity check of the same set, as
// one paired case: vs_integrity is the ratio.
const bool registered = [] {
  bench::add_paired_case("authenticity/100x16KiB", [] {
    const SignedSetFixture& f = signed_set();
    return std::vector<bench::Variant>{
        {"authenticity",
         [&f] {
           return verify_ostrel_vendor_wifi_config_authenticity(f.set.c_str(), f.keys.c_str(), 7);
         }},
        {"integrity", [&f] { return verify_ostrel_vendor_wifi_config_integrity(f.set.c_str()); }},
    };
  });
  bench::add_paired_case("snapshot/100x16KiB", [] { return snapshot_variants(100, 16 << 10); });
  bench::add_paired_case("snapshot/4096x1KiB", [] { return snapshot_variants(4096, 1 << 10); });
  return true;
}();

}  // namespace
