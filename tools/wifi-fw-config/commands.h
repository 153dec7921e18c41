// The subcommands. Each takes the arguments after its name and returns the
// exit code; a misused command throws cli::UsageError.
#pragma once

#include "cli.h"

namespace commands {

int status(const cli::Args& args);
int version(const cli::Args& args);
int verify(const cli::Args& args);
int sha1(const cli::Args& args);
int show(const cli::Args& args);
int pack(const cli::Args& args);

}  // namespace commands
