// Checking that a config set is the one its vendor signed: the signature
// over the config-info file's bytes, the version floor, and each listed
// file's SHA-256 and SHA-1, opened only below the set's directory.

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "authenticity/file_digests.h"
#include "authenticity/openssl_holders.h"
#include "authenticity/policy.h"
#include "authenticity/signature_check.h"
#include "authenticity/signed_format.h"
#include "config_info/loader.h"
#include "integrity/hex.h"
#include "log.h"
#include "no_throw.h"
#include "ostrel_wifi_firmware_config.h"
#include "platform/file.h"
#include "platform/file_names.h"
#include "platform/open_beneath.h"
#include "platform/strings.h"
#include "platform/unique_fd.h"

using signed_set::DigestOutcome;
using signed_set::FileDigester;
using signed_set::FileDigests;
using wifi_config::log_error;
using wifi_config::run_without_throwing;

namespace {

// Directories are joined to file names by plain concatenation, so "/a/b" and "x" would give
// "/a/bx" without the slash. The empty test comes first because back() on an empty string is
// undefined.
bool ends_in_slash(const std::string& dir) { return !dir.empty() && dir.back() == '/'; }

// The config-info file read once: the bytes that are verified are the bytes
// that are parsed.
struct SignedConfigInfo {
  std::string bytes;
  FirmwareConfigInfo info;
};

// Returns a value only for a file that parses, lists at least one file and carries a version. Its
// content is still unverified here: verify_set must pass the same bytes to check_signature before
// relying on info.
std::optional<SignedConfigInfo> read_signed_config_info(const std::string& path) {
  SignedConfigInfo loaded;
  if (!platform::ReadFileToString(path, &loaded.bytes, /*follow_symlinks=*/false,
                                  kMaxConfigInfoFileSize)) {
    log_error("authenticity check: config info file %s read error: %s.", path.c_str(),
              strerror(errno));
    return std::nullopt;
  }
  // A failed parse sets no errno of its own, so the message uses the fixed text of EBADMSG.
  if (!loaded.info.ParseFromString(loaded.bytes)) {
    log_error("authenticity check: config info file %s read error: %s.", path.c_str(),
              strerror(EBADMSG));
    return std::nullopt;
  }
  // With an empty list the loop in check_files would run zero times and return its starting value,
  // so a signed set with nothing to check would pass.
  if (loaded.info.config_files_size() == 0) {
    log_error("authenticity check: config info file %s lists no file.", path.c_str());
    return std::nullopt;
  }
  // An absent version would read as the field's default value, which at_least could not tell from
  // a recorded one.
  if (!loaded.info.has_config_version()) {
    log_error("authenticity check: config info file %s carries no config version.", path.c_str());
    return std::nullopt;
  }
  return loaded;
}

bool at_least(const FirmwareConfigInfo& info, uint32_t min_version, const std::string& path) {
  // The floor itself is accepted: with min_version 7, versions 7 and 8 pass and 6 is refused.
  if (info.config_version() >= min_version) return true;
  log_error("authenticity check: config version %u in %s is below %u: refused as a rollback.",
            info.config_version(), path.c_str(), min_version);
  return false;
}

// A symbolic link is refused by the set's rules, like a ".." name; any other
// failure to open (a missing file, not a regular file) is one to read.
FileVerdict open_failure(int error) {
  return error == ELOOP ? FileVerdict::kRefused : FileVerdict::kUnreadable;
}

// The tests that need only the entry run before anything is opened. The file is opened through
// dir_fd and name, while path and dir serve only the messages. The digester belongs to the caller
// and is used again for the next file.
FileVerdict check_file(int dir_fd, const std::string& dir, const ConfigFile& entry,
                       const std::string& path, FileDigester* digester) {
  const char* name = entry.file_name().c_str();  // up to the first NUL byte
  if (platform::leaves_directory(name)) {
    log_error("authenticity check: file name %s leaves the directory %s, not checked.", name,
              dir.c_str());
    return FileVerdict::kRefused;
  }
  if (!entry.has_sha256_checksum()) {
    log_error("authenticity check: no sha256 checksum recorded for %s.", path.c_str());
    return FileVerdict::kRefused;
  }
  // The holder owns the descriptor, so every return below closes it.
  const platform::UniqueFd fd(platform::open_beneath(dir_fd, name));
  if (fd.get() == -1) {
    // Saved at once, because the logging call may change errno before open_failure looks at it.
    const int error = errno;
    log_error("authenticity check: cannot open %s: %s.", path.c_str(), strerror(error));
    return open_failure(error);
  }
  FileDigests digests;
  // One call fills both digests. A failure here says nothing about whether the content matches, so
  // both failure cases give kUnreadable and not kMismatch.
  switch (digester->digest(fd.get(), &digests)) {
    case DigestOutcome::kReadFailed:
      log_error("authenticity check: read error for file %s: %s.", path.c_str(), strerror(errno));
      return FileVerdict::kUnreadable;
    case DigestOutcome::kDigestFailed:
      log_error("authenticity check: cannot compute the checksums of %s.", path.c_str());
      return FileVerdict::kUnreadable;
    case DigestOutcome::kDone:
      break;
  }
  // Exact comparisons of the texts: same length, same bytes.
  const std::string sha256 = wifi_config::encode_hex(digests.sha256);
  // Letter case counts too: a listed checksum written in another case than encode_hex produces is
  // a mismatch.
  if (sha256 != entry.sha256_checksum()) {
    log_error("authenticity check: sha256 checksum of %s is %s, expected %s.", path.c_str(),
              sha256.c_str(), entry.sha256_checksum().c_str());
    return FileVerdict::kMismatch;
  }
  const std::string sha1 = wifi_config::encode_hex(digests.sha1);
  // Reached only when SHA-256 has matched, so kIntact means that both checksums agree.
  if (sha1 != entry.sha1_checksum()) {
    log_error("authenticity check: sha1 checksum of %s is %s, expected %s.", path.c_str(),
              sha1.c_str(), entry.sha1_checksum().c_str());
    return FileVerdict::kMismatch;
  }
  return FileVerdict::kIntact;
}

// Every listed file in list order, stopping at the first that fails; with
// walk false (an earlier check failed) none is opened.
bool check_files(const std::string& dir, const FirmwareConfigInfo& info, bool walk,
                 const FileVerdictSink& on_file) {
  // Both holders stay empty unless walk is true. They are dereferenced below only while all_intact
  // holds, which requires that the directory was opened and the digester reported ok.
  std::optional<platform::UniqueFd> dir_fd;
  std::optional<FileDigester> digester;
  if (walk) {
    dir_fd.emplace(platform::open_directory(dir.c_str()));
    if (dir_fd->get() == -1) {
      log_error("authenticity check: directory %s cannot be opened: %s.", dir.c_str(),
                strerror(errno));
      walk = false;
    } else if (!digester.emplace().ok()) {
      log_error("authenticity check: no SHA-256 or SHA-1 digest available.");
      walk = false;
    }
  }
  // Serves as both the result and the gate for the next file. If the second of three files
  // differs, the verdicts are kIntact, kMismatch, kNotChecked and the result is false.
  bool all_intact = walk;
  for (const ConfigFile& entry : info.config_files()) {
    const std::string path = platform::StringPrintf("%s%s", dir.c_str(), entry.file_name().c_str());
    FileVerdict verdict = FileVerdict::kNotChecked;
    if (all_intact) {
      verdict = check_file(dir_fd->get(), dir, entry, path, &*digester);
      all_intact = verdict == FileVerdict::kIntact;
    }
    // Called for each listed entry, also when the signature or version check failed, so the
    // receiver gets the full list with kNotChecked for files not opened. The C entry points pass
    // nullptr, hence the test.
    if (on_file) on_file(entry, path, verdict);
  }
  return all_intact;
}

// The floor of the OTA copy: the default copy's version, 0 when it has none.
uint32_t default_copy_version() {
  // A copy that cannot be loaded and one without a version both give 0, a floor at which at_least
  // refuses nothing.
  const std::optional<FirmwareConfigInfo> info = wifi_config::load_config_info(
      platform::StringPrintf("%s%s", kVendorFirmwareDir, kConfigInfoFileName));
  return info && info->has_config_version() ? info->config_version() : 0;
}

// The signature verdict is reset before anything can fail, so a caller never sees one left from an
// earlier call. On the early returns, for a bad directory or an unreadable config-info file,
// on_file is not called at all.
bool verify_set(const std::string& dir, const std::string& keys_dir, uint32_t min_version,
                const FileVerdictSink& on_file, SignatureVerdict* signature) {
  *signature = SignatureVerdict();
  if (!ends_in_slash(dir)) {
    log_error("authenticity check: directory %s does not end in /.", dir.c_str());
    return false;
  }
  if (!ends_in_slash(keys_dir)) {
    log_error("authenticity check: keys directory %s does not end in /.", keys_dir.c_str());
    return false;
  }
  // A named local, so that it lasts through the signature check and the file digests until the
  // return.
  const signed_set::OpenSslErrorScope openssl_errors;
  const std::string path = platform::StringPrintf("%s%s", dir.c_str(), kConfigInfoFileName);
  const std::optional<SignedConfigInfo> loaded = read_signed_config_info(path);
  if (!loaded) return false;

  // A wrong signature, a set for another device or an old version is found
  // before any listed file is read.
  signed_set::Policy policy;
  // The order matters: check_signature receives the policy that is_compatible then reads, and &&
  // stops at the first failure, so neither compatibility nor version is judged on bytes whose
  // signature did not pass.
  const bool signed_and_current =
      signed_set::check_signature(path + signed_set::kSignatureFileSuffix, keys_dir, loaded->bytes,
                                  signature, &policy) &&
      signed_set::is_compatible(policy, loaded->info, path) &&
      at_least(loaded->info, min_version, path);
  // Called even when the checks above failed; it then opens nothing and only reports the entries.
  return check_files(dir, loaded->info, signed_and_current, on_file);
}

}  // namespace

OSTREL_WIFI_EXPORT bool verify_config_set_authenticity(const std::string& dir,
                                                       const std::string& keys_dir,
                                                       uint32_t min_version,
                                                       const FileVerdictSink& on_file,
                                                       SignatureVerdict* signature) {
  return run_without_throwing<bool>("verify_config_set_authenticity", false, [&] {
    // Gives verify_set a place to write, so it needs no null test for callers that want no
    // signature verdict.
    SignatureVerdict unused;
    return verify_set(dir, keys_dir, min_version, on_file,
                      signature != nullptr ? signature : &unused);
  });
}

extern "C" OSTREL_WIFI_EXPORT bool verify_ostrel_vendor_wifi_config_authenticity(
    const char* dir, const char* keys_dir, uint32_t min_version) {
  // Tested before the call below, since building a std::string from a null pointer is undefined.
  // When both are null the message names only the directory.
  if (dir == nullptr || keys_dir == nullptr) {
    log_error("authenticity check: no %s given.", dir == nullptr ? "directory" : "keys directory");
    return false;
  }
  return run_without_throwing<bool>("verify_ostrel_vendor_wifi_config_authenticity", false, [&] {
    SignatureVerdict unused;
    // The conversions to std::string happen inside the lambda, so an allocation failure there is
    // also covered by the wrapper.
    return verify_set(dir, keys_dir, min_version, nullptr, &unused);
  });
}

extern "C" OSTREL_WIFI_EXPORT bool verify_ostrel_ota_updated_wifi_config_authenticity(void) {
  return run_without_throwing<bool>("verify_ostrel_ota_updated_wifi_config_authenticity", false,
                                    [] {
                                      SignatureVerdict unused;
                                      // The floor is computed afresh on each call, inside the
                                      // wrapper, before verify_set starts. The OTA set must
                                      // therefore be at least as new as the default copy; an equal
                                      // version passes.
                                      return verify_set(kOtaFirmwareDir, kTrustedKeysDir,
                                                        default_copy_version(), nullptr, &unused);
                                    });
}
