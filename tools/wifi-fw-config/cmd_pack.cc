// wifi-fw-config pack: writes the config-info file of a config set.

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands.h"
#include "common/file_digests.h"
#include "common/signed_format.h"
#include "files.h"
#include "layers.h"
#include "ostrel_wifi_firmware_config.h"
#include "platform/file_names.h"
#include "platform/open_beneath.h"
#include "platform/replace_file.h"
#include "platform/unique_fd.h"
#include "signing.h"
#include "text.h"

namespace wifi_fw_config {
namespace {

struct Options {
  std::string config_version, dir = ".", out, compatible;
  std::vector<std::string> names, keys;
  const CLI::Option *out_given, *compatible_given;
};

// Why name cannot be listed after the names before it, or an empty string.
std::string refusal(const std::string& name, const std::vector<std::string>& before) {
  if (name.empty()) return "a NAME is empty";
  if (name[0] == '/') return "NAME " + name + " is absolute; give it relative to --dir";
  if (platform::leaves_directory(name.c_str())) {
    return "NAME " + name + " has a '..' component, which would leave --dir";
  }
  // Another spelling would list the file under a name the check joins
  // differently, and twice would list it twice.
  if (const std::string plain = platform::plain_form(name); plain != name) {
    return "NAME " + name + " is not in plain form (an empty or '.' component)" +
           (plain.empty() ? "" : "; give it as " + plain);
  }
  if (std::find(before.begin(), before.end(), name) != before.end()) {
    return "NAME " + name + " is given twice";
  }
  return std::string();
}

// Why the authenticity check would not read name below the directory
// dir_fd, which it opens never through a symbolic link, or an empty
// string.
std::string why_unsignable(int dir_fd, const std::string& name) {
  const platform::UniqueFd fd(platform::open_beneath(dir_fd, name.c_str()));
  if (fd.get() != -1) return std::string();
  if (errno == ELOOP) return "a symbolic link or below one, which a signed set cannot hold";
  return reason(errno);
}

// What pack writes where, from options checked before any file is read.
struct Plan {
  uint32_t config_version;
  std::string dir, out;     // dir ends in "/"; out is "-" for standard output
  bool to_standard_output;  // "-", as for sha1 ("./-" names a file called "-")
  bool to_sign;
};

// The plan that options give; a UsageError for the first option or NAME
// that is wrong.
Plan plan_of(const Options& options) {
  Plan plan;
  plan.config_version = parse_config_version("--config-version", options.config_version);
  if (options.compatible_given->count() > 0 && !common::is_valid_compatible(options.compatible)) {
    throw UsageError("--compatible takes 1 to " + std::to_string(common::kMaxCompatibleSize) +
                     " bytes without control bytes, not '" + options.compatible + "'");
  }
  plan.dir = as_directory(options.dir);
  if (options.out_given->count() > 0 && options.out.empty()) {
    throw UsageError("-o needs a file name");
  }
  plan.to_standard_output = options.out == "-";
  plan.to_sign = !options.keys.empty();
  if (plan.to_standard_output && plan.to_sign) {
    throw UsageError("--sign goes with -o FILE, not -o -: the signature file goes beside it");
  }
  if (options.names.empty()) throw UsageError("give at least one NAME to list");
  for (auto name = options.names.begin(); name != options.names.end(); ++name) {
    const std::vector<std::string> before(options.names.begin(), name);
    if (const std::string why = refusal(*name, before); !why.empty()) throw UsageError(why);
  }
  plan.out = options.out.empty() ? plan.dir + kConfigInfoFileName : options.out;
  for (const std::string& name : options.names) {
    std::error_code error;
    if (!plan.to_standard_output && std::filesystem::equivalent(plan.out, plan.dir + name, error)) {
      throw UsageError("NAME " + name +
                       " is OUT itself, and a config-info file cannot list itself");
    }
    if (plan.to_sign && std::filesystem::equivalent(plan.out + common::kSignatureFileSuffix,
                                                    plan.dir + name, error)) {
      throw UsageError("NAME " + name + " is OUT.sig, which signing replaces");
    }
  }
  return plan;
}

// Why a NAME cannot be listed, or an empty string. Every NAME must be a
// regular file before any is read: a FIFO would block, a device never end.
// In a set to sign, a file the authenticity check reads: one it would
// refuse makes a set that can never verify.
std::string why_not_listable(const Plan& plan, const std::vector<std::string>& names) {
  const platform::UniqueFd dir_fd(plan.to_sign ? platform::open_directory(plan.dir.c_str()) : -1);
  if (plan.to_sign && dir_fd.get() == -1) return plan.dir + ": " + reason(errno);
  for (const std::string& name : names) {
    const std::string why =
        plan.to_sign ? why_unsignable(dir_fd.get(), name) : why_unreadable(plan.dir + name);
    if (!why.empty()) return plan.dir + name + ": " + why;
  }
  return std::string();
}

// The config-info file that lists options' NAMEs with their digests, or
// nothing after the line that says which could not be read.
std::optional<FirmwareConfigInfo> listing_of(const Plan& plan, const Options& options) {
  FirmwareConfigInfo info;
  info.set_config_version(plan.config_version);
  if (options.compatible_given->count() > 0) info.set_compatible(options.compatible);
  common::FileDigester digester(common::kSignedDigests);
  for (const std::string& name : options.names) {
    const std::optional<common::FileDigests> digests = digests_of(plan.dir + name, &digester);
    if (!digests) {
      say(plan.dir + name + ": read error; nothing written");
      return std::nullopt;
    }
    ConfigFile* file = info.add_config_files();
    file->set_file_name(name);
    file->set_sha1_checksum(hex_string(digests->sha1.data(), digests->sha1.size()));
    file->set_sha256_checksum(hex_string(digests->sha256.data(), digests->sha256.size()));
    // The bytes hashed, whatever the file's size says by now.
    file->set_size(digests->size);
  }
  return info;
}

// Writes the signatures by the keys ids beside the config-info file out;
// without any, removes the signature file there, which signed the bytes
// replaced: they would never verify again, and sign would carry them on.
int write_signature_file(const std::string& out, const std::vector<std::string>& ids,
                         const common::ConfigInfoSignatures& signatures) {
  const std::string signature_path = out + common::kSignatureFileSuffix;
  if (ids.empty()) {
    if (unlink(signature_path.c_str()) == 0) {
      print("removed " + signature_path + ": it signed the file replaced\n");
    } else if (errno != ENOENT && errno != ENAMETOOLONG) {  // none, or none can be named
      say("cannot remove " + signature_path +
          ", which signed the file replaced: " + strerror(errno));
      return kUsage;
    }
    return kYes;
  }
  if (const std::string error =
          platform::replace_file(signature_path, signatures.SerializeAsString());
      !error.empty()) {
    say(error);
    return kUsage;
  }
  print("wrote " + signature_path + ": signed by " + joined_ids(ids) + "\n");
  return kYes;
}

int run(const Options& options) {
  const Plan plan = plan_of(options);
  if (const std::string why = why_not_listable(plan, options.names); !why.empty()) {
    say(why + "; nothing written");
    return kNo;
  }
  const std::optional<FirmwareConfigInfo> info = listing_of(plan, options);
  if (!info) return kNo;
  const std::string bytes = info->SerializeAsString();

  // Every key is used before anything is written: a bad key changes nothing.
  common::ConfigInfoSignatures signatures;
  std::string why;
  const std::optional<std::vector<std::string>> ids =
      add_signatures(options.keys, common::signed_message(bytes), &signatures, &why);
  if (!ids) {
    say(why + "; nothing written");
    return kNo;
  }

  if (plan.to_standard_output) {
    print(bytes);
    return kYes;
  }
  // Two renames: a reader between them sees a config-info file and a
  // signature file that do not match, which is never authentic.
  if (const std::string error = platform::replace_file(plan.out, bytes); !error.empty()) {
    say(error);
    return kUsage;
  }
  const int count = info->config_files_size();
  print("wrote " + plan.out + ": config version " + std::to_string(plan.config_version) + ", " +
        std::to_string(count) + (count == 1 ? " file\n" : " files\n"));
  return write_signature_file(plan.out, *ids, signatures);
}

}  // namespace

Run pack(CLI::App& app) {
  describe(app,
           "pack --config-version N [--dir DIR] [-o OUT] [--compatible STR] [--sign KEY.pem]... "
           "NAME...",
           "Writes a config-info file with config version N that lists each NAME,\n"
           "in the order given, with the SHA-1, the SHA-256 and the size of\n"
           "DIR/NAME, and with --compatible, the device class STR it is made for.\n"
           "With --sign, also writes the signature file OUT.sig: an Ed25519\n"
           "signature of the config-info file by each private KEY.pem, and no\n"
           "other. Without --sign, an OUT.sig left from before is removed: it\n"
           "signed the bytes replaced.\n"
           "\n"
           "A NAME must be relative, in plain form (no empty, \".\" or \"..\"\n"
           "component), given once, a readable regular file, and not OUT itself.\n"
           "Without --sign it may be a symbolic link to one, but a set with links\n"
           "cannot be signed: the authenticity check reads no file through a link.\n"
           "With --sign, a NAME that is a link or lies below one is refused. Any bad\n"
           "NAME or KEY.pem stops the command before anything is written.\n"
           "\n"
           "An OUT of \"-\" is standard output (\"./-\" names a file called \"-\"),\n"
           "which takes no --sign. Any other OUT must be a regular file or not\n"
           "exist yet; OUT and OUT.sig are each replaced atomically (readers see\n"
           "the old file or the whole new one) and keep their permission bits. A\n"
           "reader between the two replacements finds the pair not authentic,\n"
           "never wrongly authentic.",
           "Exit status: 0 written, 1 a NAME or KEY.pem cannot be read, 2 bad arguments\n"
           "or OUT cannot be written.");
  auto options = std::make_shared<Options>();
  app.add_option("NAME", options->names, "a file to list, relative to DIR");
  app.add_option("--config-version", options->config_version,
                 "a decimal from 0 to 4294967294 (4294967295 means\n"
                 "\"no version\" to every reader)")
      ->type_name("N")
      ->required();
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
  app.add_option("--sign", options->keys, "a private key to sign with (may repeat)")
      ->type_name("KEY.pem")
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
      ->allow_extra_args(false);
  return [options] { return run(*options); };
}

}  // namespace wifi_fw_config
