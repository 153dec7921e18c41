// --to DIR and --root DIR, as the commands that act on an installed set
// (commit, revert) take them, and the target they name.
#pragma once

#include <memory>
#include <string>

#include <CLI/CLI.hpp>

namespace wifi_fw_config {

struct TargetOptions {
  std::string to, root;
  const CLI::Option *to_given = nullptr, *root_given = nullptr;
};

// Adds --to (to_help its help) and --root, which exclude each other, to
// app; their values are in the options returned once app has parsed.
std::shared_ptr<TargetOptions> add_target_options(CLI::App& app, const char* to_help);

// The installed set the options name.
struct Target {
  std::string root;   // for the library: "" for none
  std::string dir;    // for the library: the OTA copy's, or --to's with a trailing "/"
  std::string shown;  // as the command's lines name it
};

// The target of options: an empty --to, or a --root that is no directory,
// is a UsageError.
Target target_of(const TargetOptions& options);

}  // namespace wifi_fw_config
