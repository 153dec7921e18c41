// wifi-fw-config keygen: a new Ed25519 key pair, in the files the standard
// tools write and read.

#include <fcntl.h>
#include <sodium.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "commands.h"
#include "common/key_files.h"
#include "common/libsodium.h"
#include "layers.h"
#include "platform/unique_fd.h"
#include "signing.h"

namespace wifi_fw_config {
namespace {

// The seed from the kernel's pool, waiting for it if it is not ready yet:
// unlike a check, making a key must not go without.
bool random_seed(Secret* seed) {
  size_t done = 0;
  while (done < seed->size()) {
    const ssize_t n = getrandom(seed->data() + done, seed->size() - done, 0);
    if (n == -1 && errno != EINTR) return false;
    if (n > 0) done += static_cast<size_t>(n);
  }
  return true;
}

// A PEM block as OpenSSL writes it; each of the two DER forms fits one
// line of 64 base64 characters.
Secret pem_of(const char* label, const Secret& der) {
  const std::string begin = std::string("-----BEGIN ") + label + "-----\n";
  const std::string end = std::string("\n-----END ") + label + "-----\n";
  const size_t encoded = sodium_base64_ENCODED_LEN(der.size(), sodium_base64_VARIANT_ORIGINAL);
  Secret pem(begin.size() + encoded + end.size());
  unsigned char* at = pem.data();
  memcpy(at, begin.data(), begin.size());
  at += begin.size();
  sodium_bin2base64(reinterpret_cast<char*>(at), encoded, der.data(), der.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  at += encoded - 1;  // over its NUL byte
  memcpy(at, end.data(), end.size());
  pem.shrink(static_cast<size_t>(at - pem.data()) + end.size());
  return pem;
}

Secret der_of(const char* prefix, size_t prefix_size, const unsigned char* key, size_t key_size) {
  Secret der(prefix_size + key_size);
  memcpy(der.data(), prefix, prefix_size);
  memcpy(der.data() + prefix_size, key, key_size);
  return der;
}

// Writes bytes to a new file at path with exactly mode, after removing what
// is there when replace is set. Empty on success, otherwise what failed
// (and a file made is removed again).
std::string create_file(const std::string& path, const Secret& bytes, mode_t mode, bool replace) {
  if (replace && unlink(path.c_str()) != 0 && errno != ENOENT) {
    return "cannot replace " + path + ": " + strerror(errno);
  }
  const platform::UniqueFd fd(
      open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode));
  if (fd.get() == -1) return "cannot create " + path + ": " + strerror(errno);
  // The umask may only take bits away; the mode is then set as asked.
  bool written = fchmod(fd.get(), mode) == 0;
  for (size_t done = 0; written && done < bytes.size();) {
    const ssize_t n = write(fd.get(), bytes.data() + done, bytes.size() - done);
    if (n > 0) done += static_cast<size_t>(n);
    written = n > 0 || (n == -1 && errno == EINTR);
  }
  if (written && fsync(fd.get()) == 0) return std::string();
  const std::string error = "cannot write " + path + ": " + strerror(errno);
  unlink(path.c_str());
  return error;
}

bool exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

int run(const std::string& prefix, bool force) {
  // "-" is standard input or output to every other command; a key pair is
  // two files, never a stream.
  if (prefix == "-") {
    throw UsageError("PREFIX - would write the files -.pem and -.pub.pem, not standard output; "
                     "give ./- for those");
  }
  const std::string private_path = prefix + ".pem", public_path = prefix + ".pub.pem";
  for (const std::string* path : {&private_path, &public_path}) {
    if (!force && exists(*path)) throw UsageError(*path + " exists; --force replaces it");
  }
  common::ready_libsodium();
  Secret seed(kSeedSize);
  if (!random_seed(&seed)) {
    say(std::string("no random bytes from the kernel: ") + strerror(errno));
    return kNo;
  }
  unsigned char public_key[crypto_sign_PUBLICKEYBYTES];
  Secret secret_key(crypto_sign_SECRETKEYBYTES);
  crypto_sign_seed_keypair(public_key, secret_key.data(), seed.data());

  const Secret private_pem =
      pem_of("PRIVATE KEY",
             der_of(kPrivateKeyDerPrefix, kPrivateKeyDerPrefixSize, seed.data(), seed.size()));
  const Secret public_pem =
      pem_of("PUBLIC KEY", der_of(common::kPublicKeyDerPrefix, common::kPublicKeyDerPrefixSize,
                                  public_key, sizeof public_key));
  std::string error = create_file(private_path, private_pem, 0600, force);
  if (error.empty()) {
    error = create_file(public_path, public_pem, 0644, force);
    if (!error.empty()) unlink(private_path.c_str());  // no private key without its public half
  }
  if (!error.empty()) {
    say(error);
    return kUsage;
  }
  const std::string id =
      key_id_hex(std::string(reinterpret_cast<const char*>(public_key), sizeof public_key));
  print("wrote " + private_path + " and " + public_path + ": key " + id + "\n");
  return kYes;
}

}  // namespace

Run keygen(CLI::App& app) {
  describe(app, "keygen [--force] PREFIX",
           "Makes a new Ed25519 key pair: the private key in PREFIX.pem (PKCS#8,\n"
           "as 'openssl genpkey -algorithm ed25519' writes it, mode 0600) and the\n"
           "public key in PREFIX.pub.pem (as 'openssl pkey -pubout' writes it,\n"
           "for the trusted-keys directory), and prints the key's id. Neither file\n"
           "is written over without --force. The key comes from the kernel's\n"
           "random source, waiting for it early in boot. A PREFIX of \"-\" is\n"
           "refused: the key pair is two files, never standard output (\"./-\"\n"
           "names the files -.pem and -.pub.pem).",
           "Exit status: 0 written, 1 no random bytes, 2 bad arguments, a file\n"
           "that exists without --force, or one that cannot be written.");
  auto prefix = std::make_shared<std::string>();
  auto force = std::make_shared<bool>(false);
  app.add_option("PREFIX", *prefix, "the files' names before .pem and .pub.pem")->required();
  app.add_flag("--force", *force, "replace files that exist");
  return [prefix, force] { return run(*prefix, *force); };
}

}  // namespace wifi_fw_config
