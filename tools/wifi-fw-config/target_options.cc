/*
 * Registers two mutually exclusive directory options on a command and, once parsing has filled
 * them in, resolves them to the target that the command acts on.
 */
#include "target_options.h"

#include "cli.h"
#include "ostrel_wifi_firmware_config.h"

namespace wifi_fw_config {

std::shared_ptr<TargetOptions> add_target_options(CLI::App& app, const char* to_help) {
  // CLI11 writes the parsed values through references to these fields, so the caller must keep the
  // returned pointer until parsing is over.
  auto options = std::make_shared<TargetOptions>();
  CLI::Option* to = app.add_option("--to", options->to, to_help)->type_name("DIR");
  options->to_given = to;
  options->root_given = app.add_option("--root", options->root,
                                       "take the built-in directories below DIR (a device image)")
                            ->type_name("DIR")
                            ->excludes(to);
  return options;
}

Target target_of(const TargetOptions& options) {
  const bool to = options.to_given->count() > 0, root = options.root_given->count() > 0;
  if (to && options.to.empty()) throw UsageError("--to needs a directory, not an empty string");
  Target target;
  target.root = root ? options.root : std::string();
  // With --root, dir stays the built-in path and root travels beside it; only shown joins the two.
  target.dir = to ? as_directory(options.to) : std::string(kOtaFirmwareDir);
  target.shown = root ? below_root(options.root, kOtaFirmwareDir) : target.dir;
  return target;
}

}  // namespace wifi_fw_config
