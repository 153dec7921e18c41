// Files as the commands read them: why one cannot be read, in the words
// every command uses, a config-info file loaded, a file's digests.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "common/file_digests.h"
#include "layers.h"
#include "ostrel_wifi_firmware_config.h"

namespace wifi_fw_config {

// errno as the commands word it: "not a regular file" for open_for_reading's
// refusal of a FIFO, device (EINVAL) or socket (ENXIO), otherwise the
// system's words ("No such file or directory", "Is a directory"...).
std::string reason(int error);

// Why the file at path (symbolic links followed) cannot be read whole, as
// the library reads listed files, in reason()'s words; or an empty string
// when it is a regular file that opens.
std::string why_unreadable(const std::string& path);

// The same for a config-info file, as the library loads one: a symbolic
// link as its last component is refused, and so is a file larger than
// kMaxConfigInfoFileSize ("File too large").
std::string why_not_loadable(const std::string& path);

// The bytes of the config-info file file, "-" being standard input, read
// as the library reads one (within its bounds, not through a symbolic
// link); or nothing, after one line "<file>: <why>".
std::optional<std::string> read_config_info_bytes(const std::string& file);

// The config-info file at path, loaded by the library, or standard input
// for "-", read by read_config_info_bytes() and parsed; or nothing, after
// one line "<path>: <why>" in place of the library's own.
std::optional<FirmwareConfigInfo> load_config_info(const std::string& path);

// Both digests of the file at path in one pass, links followed; nothing
// when it cannot be read.
std::optional<common::FileDigests> digests_of(const std::string& path,
                                              common::FileDigester* digester);

// Standard input kept whole in a file of its own that is gone once closed
// (the library reads only regular files, never a pipe).
using StdinCopy = std::unique_ptr<FILE, int (*)(FILE*)>;

// The path that file is read by: file itself, or for "-" that of standard
// input, kept in *stdin_copy. Nothing, with *why, when standard input
// cannot be kept.
std::optional<std::string> path_to_read(const std::string& file, StdinCopy* stdin_copy,
                                        std::string* why);

}  // namespace wifi_fw_config
