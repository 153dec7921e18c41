// The subcommands, one file each. Each readies app (describe, then
// its own options and arguments, bound to values of its own) and returns
// what runs once app has parsed the arguments after the command's name:
// the exit code, or a UsageError for a misused command.
#pragma once

#include <functional>

#include "cli.h"

namespace wifi_fw_config {

using Run = std::function<int()>;

Run status(CLI::App& app);
Run version(CLI::App& app);
Run verify(CLI::App& app);
Run cat(CLI::App& app);
Run sha1(CLI::App& app);
Run show(CLI::App& app);
Run pack(CLI::App& app);
Run sign(CLI::App& app);
Run keyid(CLI::App& app);
Run install(CLI::App& app);
Run commit(CLI::App& app);
Run revert(CLI::App& app);
Run keygen(CLI::App& app);

}  // namespace wifi_fw_config
