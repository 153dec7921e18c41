// wifi-fw-config show: a config-info file as a person or a script reads it.

#include <memory>
#include <string>
#include <vector>

#include "commands.h"
#include "files.h"
#include "ostrel_wifi_firmware_config.h"
#include "text.h"

namespace wifi_fw_config {
namespace {

struct Options {
  std::vector<std::string> files;
  bool json = false;
};

// An unset number or compatible shows as "none" (text) or null (JSON); an
// unset checksum as the empty text that protobuf gives for it.
std::string for_people(const FirmwareConfigInfo& info) {
  std::string out = "config version  ";
  out += info.has_config_version() ? std::to_string(info.config_version()) : "none";
  out += "\ncompatible      ";
  out += info.has_compatible() ? printable(info.compatible()) : "none";
  out += "\nconfig files    " + std::to_string(info.config_files_size()) + "\n";
  for (const ConfigFile& file : info.config_files()) {
    out += "  " + printable(file.file_name()) + "\n";
    out += "    sha1_checksum    " + printable(file.sha1_checksum()) + "\n";
    out += "    sha256_checksum  " + printable(file.sha256_checksum()) + "\n";
    out += "    size             " + (file.has_size() ? std::to_string(file.size()) : "none") + "\n";
  }
  return out;
}

std::string as_json(const FirmwareConfigInfo& info) {
  std::string out = "{\"config_version\": ";
  out += info.has_config_version() ? std::to_string(info.config_version()) : "null";
  out += ", \"compatible\": ";
  out += info.has_compatible() ? json_string(info.compatible()) : "null";
  out += ", \"config_files\": [";
  for (int i = 0; i < info.config_files_size(); ++i) {
    const ConfigFile& file = info.config_files(i);
    if (i > 0) out += ", ";
    out += "{\"file_name\": " + json_file_name(file.file_name()) + ", \"file_name_base64\": \"" +
           base64(file.file_name()) +
           "\", \"sha1_checksum\": " + json_string(file.sha1_checksum()) +
           ", \"sha256_checksum\": " + json_string(file.sha256_checksum()) +
           ", \"size\": " + (file.has_size() ? std::to_string(file.size()) : "null") + "}";
  }
  return out + "]}\n";
}

int run(const Options& options) {
  if (options.files.size() != 1) throw UsageError("give one FILE");
  const std::optional<FirmwareConfigInfo> info = load_config_info(options.files[0]);
  if (!info) return kNo;
  print(options.json ? as_json(*info) : for_people(*info));
  return kYes;
}

}  // namespace

Run show(CLI::App& app) {
  describe(app, "show FILE [--json]",
                "Prints the config version (or \"none\"), the compatible device class\n"
                "(or \"none\") and each listed file, in stored order, with every field\n"
                "its entry records: sha1_checksum, sha256_checksum and size (or\n"
                "\"none\"). Bytes that are not printable are shown as \\xHH. With --json,\n"
                "one JSON object:\n"
                "  {\"config_version\": N or null, \"compatible\": \"...\" or null,\n"
                "   \"config_files\": [{\"file_name\": \"...\", \"file_name_base64\": \"...\",\n"
                "                     \"sha1_checksum\": \"...\", \"sha256_checksum\": \"...\",\n"
                "                     \"size\": N or null}, ...]}\n"
                "file_name is the name as text, or null when it is not valid UTF-8;\n"
                "file_name_base64, always there, is its exact bytes. An unset checksum\n"
                "is the empty text.",
                "Exit status: 0 shown, 1 the file cannot be read or parsed, 2 bad arguments.");
  auto options = std::make_shared<Options>();
  app.add_option("FILE", options->files, "the config-info file");
  app.add_flag("--json", options->json, "print one JSON object");
  return [options] { return run(*options); };
}

}  // namespace wifi_fw_config
