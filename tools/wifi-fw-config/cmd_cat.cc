// wifi-fw-config cat: the checked bytes of listed files, from an opened
// set, so that what is written is what was checked.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands.h"
#include "ostrel_wifi_firmware_config.h"
#include "set_report.h"
#include "text.h"

namespace wifi_fw_config {
namespace {

struct Options {
  std::string root, dir;
  KeyOptions key_options;
  std::vector<std::string> names;
  const CLI::Option *root_given, *dir_given;
};

// The set that options name: the OTA copy, or that in --dir, which comes
// with --keys (see cat()).
Opened open_set(const Options& options) {
  const bool root = options.root_given->count() > 0, dir = options.dir_given->count() > 0;
  if (!dir) return open_checked_ota(root ? std::optional(options.root) : std::nullopt);
  return open_checked(existing_directory("--dir", options.dir), rules_of(options.key_options));
}

// The index of the first listed file named name, or the file count.
size_t listed_index(const ostrel_wifi::ConfigSet& set, const std::string& name) {
  size_t i = 0;
  while (i < set.file_count() && name != set.file_name(i)) ++i;
  return i;
}

int run(const Options& options) {
  if (options.names.empty()) throw UsageError("give at least one NAME");
  const Opened opened = open_set(options);
  if (!passed(opened)) {
    say("the set in " + printable(opened.dir) + " does not check: " + failure(opened) +
        "; nothing written");
    return kNo;
  }
  std::vector<size_t> indexes;
  for (const std::string& name : options.names) {
    const size_t index = listed_index(opened.set, name);
    if (index == opened.set.file_count()) {
      say(printable(name) + " is not listed in " + printable(opened.dir) + "; nothing written");
      return kNo;
    }
    indexes.push_back(index);
  }
  // The checked bytes in place, in the set's mapping: nothing to read.
  for (const size_t index : indexes) print(std::string(opened.set.file_data(index)));
  return kYes;
}

}  // namespace

Run cat(CLI::App& app) {
  describe(app,
           "cat [--root DIR] NAME...\n"
           "cat --dir DIR --keys KEYS [--min-version N] NAME...",
           "Checks a config set once and writes the checked bytes of the listed\n"
           "files NAME, in the order given, to standard output: the bytes that the\n"
           "check read, whatever happens to the files afterwards. The set is the OTA\n"
           "copy (below --root DIR in a device image), checked by the device's rules\n"
           "as 'wifi-fw-config status' checks it, or the set in DIR checked for\n"
           "authenticity with the public keys KEYS/*.pem and their policy, of config\n"
           "version N or later. Nothing is written unless the set checks and every\n"
           "NAME is listed (as the config-info file spells it); else the reason is\n"
           "said on stderr.\n"
           "  wifi-fw-config cat --root img/ regdb.bin > /run/wifi/regdb.bin",
           "Exit status: 0 written, 1 the set does not check or a NAME is not listed\n"
           "(nothing written), 2 bad arguments (a KEYS, --dir DIR or --root DIR\n"
           "that does not exist or is no directory) or a failed write.");
  auto options = std::make_shared<Options>();
  app.add_option("NAME", options->names, "a listed file to write");
  CLI::Option* root = app.add_option("--root", options->root,
                                     "take the built-in directories below DIR, a device image"
                                     " (links stay in it)")
                          ->type_name("DIR");
  CLI::Option* dir = app.add_option("--dir", options->dir, "the set in DIR, checked with --keys")
                         ->type_name("DIR");
  add_key_options(app, &options->key_options,
                  "with --keys: the oldest config version accepted (default 0)");
  CLI::Option* keys = options->key_options.keys_given;
  // --dir without --keys is refused, not checked by SHA-1 alone: whoever
  // names a directory names its keys too, so that no set is written out
  // unsigned by an oversight.
  root->excludes(dir, keys);
  dir->needs(keys);
  keys->needs(dir);
  options->key_options.min_version_given->needs(keys);
  options->root_given = root;
  options->dir_given = dir;
  return [options] { return run(*options); };
}

}  // namespace wifi_fw_config
