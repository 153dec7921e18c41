// wifi-fw-config pack: writes the config-info file of a config set.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "authenticity/file_digests.h"
#include "authenticity/policy.h"
#include "commands.h"
#include "files.h"
#include "ostrel_wifi_firmware_config.h"
#include "platform/file.h"
#include "platform/file_names.h"
#include "platform/replace_file.h"
#include "platform/unique_fd.h"
#include "signing.h"
#include "text.h"

namespace commands {
namespace {

// The parser fills the strings in place. The CLI::Option pointers belong to the parser, which must
// still exist when run() reads them; their counts tell a flag that was not given from one given an
// empty value.
struct Options {
  std::string config_version, dir = ".", out, compatible;
  std::vector<std::string> names, keys;
  const CLI::Option *config_version_given, *out_given, *compatible_given;
};

// Why name cannot be listed, or an empty string.
std::string refusal(const std::string& name) {
  // An empty name would make dir + name the directory itself.
  if (name.empty()) return "a NAME is empty";
  if (name[0] == '/') return "NAME " + name + " is absolute; give it relative to --dir";
  if (platform::leaves_directory(name.c_str())) {
    return "NAME " + name + " has a '..' component, which would leave --dir";
  }
  return std::string();
}

// Both digests of the file at path in one pass; links are followed.
std::optional<signed_set::FileDigests> digests_of(const std::string& path,
                                                  signed_set::FileDigester* digester) {
  // The descriptor closes on every return, so a long list of names does not pile up open files.
  const platform::UniqueFd fd(platform::open_for_reading(path.c_str(), /*follow_symlinks=*/true));
  signed_set::FileDigests digests;
  // A read that fails part way gives nothing, as a failed open does: digests of half a file are
  // never returned.
  if (fd.get() == -1 || digester->digest(fd.get(), &digests) != signed_set::DigestOutcome::kDone) {
    return std::nullopt;
  }
  return digests;
}

int run(const Options& options) {
  if (options.config_version_given->count() == 0) {
    throw cli::UsageError("--config-version N is required");
  }
  const uint32_t config_version =
      cli::parse_config_version("--config-version", options.config_version);
  // Asks the count, not the string, so that an empty STR is checked too instead of passing for a
  // flag not given.
  if (options.compatible_given->count() > 0 &&
      !signed_set::is_valid_compatible(options.compatible)) {
    // The refused value may hold control bytes, so it is shown through printable.
    throw cli::UsageError("--compatible takes 1 to " + std::to_string(signed_set::kMaxCompatibleSize) +
                          " bytes without control bytes, not '" +
                          text::printable(options.compatible) + "'");
  }
  const std::string dir = cli::as_directory(options.dir);
  // Without this, an empty -o would look like no -o further down and the default file would be
  // replaced.
  if (options.out_given->count() > 0 && options.out.empty()) {
    throw cli::UsageError("-o needs a file name");
  }
  if (options.names.empty()) throw cli::UsageError("give at least one NAME to list");
  for (const std::string& name : options.names) {
    if (const std::string why = refusal(name); !why.empty()) throw cli::UsageError(why);
  }
  // dir is joined to names by plain concatenation here and below, which relies on as_directory
  // giving it a closing slash.
  const std::string out = options.out.empty() ? dir + kConfigInfoFileName : options.out;
  for (const std::string& name : options.names) {
    std::error_code error;
    // Compares the files themselves, not the spelling of their paths, so "./x", "x" and a link to
    // x all count as the same. The error is ignored on purpose: an OUT that does not exist yet is
    // no listed file, and a NAME that does not exist is refused by the next loop.
    if (std::filesystem::equivalent(out, dir + name, error)) {
      throw cli::UsageError("NAME " + name +
                            " is OUT itself, and a config-info file cannot list itself");
    }
    // Matters only when signing, since without keys OUT.sig is not written and may be listed like
    // another file.
    if (!options.keys.empty() &&
        std::filesystem::equivalent(out + signed_set::kSignatureFileSuffix, dir + name, error)) {
      throw cli::UsageError("NAME " + name + " is OUT.sig, which signing replaces");
    }
  }
  // Every NAME a regular file before any is read: a FIFO would block, a
  // device never end.
  for (const std::string& name : options.names) {
    if (const std::string why = files::why_unreadable(dir + name); !why.empty()) {
      cli::say(dir + name + ": cannot be read: " + why + "; nothing written");
      return cli::kNo;
    }
  }

  FirmwareConfigInfo info;
  info.set_config_version(config_version);
  if (options.compatible_given->count() > 0) info.set_compatible(options.compatible);
  signed_set::FileDigester digester(/*with_sha256=*/true);
  // Entries keep the order of the NAMEs, and a NAME given twice is listed twice.
  for (const std::string& name : options.names) {
    const std::optional<signed_set::FileDigests> digests = digests_of(dir + name, &digester);
    // The earlier check does not settle this: the file can vanish or fail while it is being read.
    if (!digests) {
      cli::say(dir + name + ": cannot be read; nothing written");
      return cli::kNo;
    }
    ConfigFile* file = info.add_config_files();
    // Stored as given, relative to dir; the directory itself is not recorded.
    file->set_file_name(name);
    // Recorded as hex text, two digits a byte: the 20 bytes of a SHA-1 become 40 digits, the 32 of
    // a SHA-256 become 64.
    file->set_sha1_checksum(hex_string(digests->sha1.data(), digests->sha1.size()));
    file->set_sha256_checksum(hex_string(digests->sha256.data(), digests->sha256.size()));
    // The bytes hashed, whatever the file's size says by now.
    file->set_size(digests->size);
  }
  // Serialized once, and the same bytes are signed and written. Serializing again for the file
  // could give other bytes, since protobuf does not promise a stable encoding, and the signatures
  // would then not match.
  const std::string bytes = info.SerializeAsString();

  // Every key is used before anything is written: a bad key changes nothing.
  signed_set::ConfigInfoSignatures signatures;
  std::string why;
  const std::optional<std::vector<std::string>> ids =
      signing::add_signatures(options.keys, signed_set::signed_message(bytes), &signatures, &why);
  if (!ids) {
    cli::say(why + "; nothing written");
    return cli::kNo;
  }

  // Two renames: a reader between them sees a config-info file and a
  // signature file that do not match, which is never authentic.
  if (const std::string error = platform::replace_file(out, bytes); !error.empty()) {
    // Unlike an unreadable NAME, an OUT that cannot be written ends with kUsage, which the help
    // gives as status 2.
    cli::say(error);
    return cli::kUsage;
  }
  // At least 1, because an empty list of NAMEs was refused above.
  const int count = info.config_files_size();
  cli::print("wrote " + out + ": config version " + std::to_string(config_version) + ", " +
             std::to_string(count) + (count == 1 ? " file\n" : " files\n"));
  // No ids means that no key was given; an OUT.sig that already exists is then neither replaced
  // nor removed.
  if (ids->empty()) return cli::kYes;
  const std::string signature_path = out + signed_set::kSignatureFileSuffix;
  if (const std::string error =
          platform::replace_file(signature_path, signatures.SerializeAsString());
      !error.empty()) {
    // OUT has been replaced by now and is not put back.
    cli::say(error);
    return cli::kUsage;
  }
  cli::print("wrote " + signature_path + ": signed by " + signing::joined_ids(*ids) + "\n");
  return cli::kYes;
}

}  // namespace

// Only describes and registers the options; no value is checked and no file touched until the
// returned closure runs.
Run pack(CLI::App& app) {
  cli::describe(app,
                "pack --config-version N [--dir DIR] [-o OUT] [--compatible STR] [--sign KEY.pem]... "
                "NAME...",
                "Writes a config-info file with config version N that lists each NAME,\n"
                "in the order given, with the SHA-1, the SHA-256 and the size of\n"
                "DIR/NAME, and with --compatible, the device class STR it is made for.\n"
                "With --sign, also writes the signature file OUT.sig: an Ed25519\n"
                "signature of the config-info file by each private KEY.pem.\n"
                "\n"
                "A NAME must be relative, without \"..\" components, a readable regular\n"
                "file (a symbolic link to one will do), and not OUT itself; any bad NAME\n"
                "or KEY.pem stops the command before anything is written. OUT must be a\n"
                "regular file or not exist yet; OUT and OUT.sig are each replaced\n"
                "atomically (readers see the old file or the whole new one) and keep\n"
                "their permission bits. A reader between the two replacements finds the\n"
                "pair not authentic, never wrongly authentic.",
                "Exit status: 0 written, 1 a NAME or KEY.pem cannot be read, 2 bad arguments\n"
                "or OUT cannot be written.");
  // Shared with the closure, because the parser writes into it after this function has returned.
  auto options = std::make_shared<Options>();
  app.add_option("NAME", options->names, "a file to list, relative to DIR");
  // Kept as text so that parse_config_version decides what counts as a number and what is out of
  // range.
  options->config_version_given =
      app.add_option("--config-version", options->config_version,
                     "a decimal from 0 to 4294967294 (4294967295 means\n"
                     "\"no version\" to every reader)")
          ->type_name("N");
  app.add_option("--dir", options->dir, "the directory the names are relative to (default .)")
      ->type_name("DIR");
  options->out_given =
      app.add_option("-o,--output", options->out,
                     "the file to write (default\nDIR/ostrel_wifi_firmware_config_info.pb)")
          ->type_name("OUT");
  options->compatible_given =
      app.add_option("--compatible", options->compatible,
                     "the device class the set is made for: 1 to 128 bytes,\n"
                     "no control bytes (a device whose policy names another\n"
                     "refuses the set)")
          ->type_name("STR");
  // Each --sign takes exactly one value: in "--sign k.pem a.bin", a.bin is a NAME. An option bound
  // to a vector would otherwise go on and take the NAMEs as further keys.
  app.add_option("--sign", options->keys, "a private key to sign with (may repeat)")
      ->type_name("KEY.pem")
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
      ->allow_extra_args(false);
  return [options] { return run(*options); };
}

}  // namespace commands
