// The authenticity check beside the integrity check, on the same signed set
// of 100 files of 16 KiB: the signature, and SHA-256 with SHA-1 in one pass
// over each file, against SHA-1 alone. And an opened set of the same files
// (the same check, every byte also copied into a sealed memory file, then
// closed again) beside the authenticity check alone.

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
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

// <root>/set/ holds the signed set, <root>/keys/ its key; made once.
struct SignedSetFixture {
  std::string root, set, keys;
};

const SignedSetFixture& signed_set() {
  static const SignedSetFixture* const f = [] {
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
    for (unsigned i = 0; i < 100; ++i) {
      std::string bytes(16 << 10, '\0');
      for (size_t j = 0; j < bytes.size(); ++j)
        bytes[j] = static_cast<char>((j * 2654435761u + i) >> 13);
      const std::string name = "wlan/file_" + std::to_string(i) + ".bin";
      write(fx->set + name, bytes);
      ConfigFile* file = info.add_config_files();
      file->set_file_name(name);
      file->set_sha1_checksum(hex_digest(EVP_sha1(), bytes));
      file->set_sha256_checksum(hex_digest(EVP_sha256(), bytes));
      file->set_size(bytes.size());
    }
    const std::string encoded = info.SerializeAsString();
    write(fx->set + kConfigInfoFileName, encoded);

    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
    unsigned char* der = nullptr;
    const int der_size = i2d_PUBKEY(key, &der);
    unsigned char id[32];
    if (der_size <= 0 || EVP_Digest(der, der_size, id, nullptr, EVP_sha256(), nullptr) != 1)
      abort();
    OPENSSL_free(der);
    const std::string message = std::string("ostrel-wifi-config-info-v1") + '\0' + encoded;
    std::string signature(64, '\0');
    size_t size = signature.size();
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    if (EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key) != 1 ||
        EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(signature.data()), &size,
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

    BIO* bio = BIO_new_file((fx->keys + "vendor.pem").c_str(), "w");
    if (bio == nullptr || PEM_write_bio_PUBKEY(bio, key) != 1) abort();
    BIO_free(bio);
    EVP_PKEY_free(key);
    atexit([] {
      std::error_code ignored;
      fs::remove_all(signed_set().root, ignored);
    });
    return fx;
  }();
  return *f;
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
  // The opened set against the authenticity check alone, as another:
  // vs_authenticity is the ratio. The set is closed inside the call, since
  // making and releasing its memory files belongs to its cost.
  bench::add_paired_case("snapshot/100x16KiB", [] {
    const SignedSetFixture& f = signed_set();
    return std::vector<bench::Variant>{
        {"snapshot",
         [&f] {
           ostrel_wifi_config_set* set =
               open_ostrel_vendor_wifi_config_set(f.set.c_str(), f.keys.c_str(), 7, nullptr);
           const bool opened = ostrel_wifi_config_set_file_count(set) == 100;
           close_ostrel_wifi_config_set(set);
           return opened;
         }},
        {"authenticity",
         [&f] {
           return verify_ostrel_vendor_wifi_config_authenticity(f.set.c_str(), f.keys.c_str(), 7);
         }},
    };
  });
  return true;
}();

}  // namespace
