// wifi-fw-config show: a config-info file as a person or a script reads it.

#include <memory>
#include <string>
#include <vector>

#include "commands.h"
#include "json.h"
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
    out +=
        "    size             " + (file.has_size() ? std::to_string(file.size()) : "none") + "\n";
  }
  return out;
}

Json as_json(const FirmwareConfigInfo& info) {
  Json json = Json::object();
  json["config_version"] =
      info.has_config_version() ? Json(info.config_version()) : Json(nullptr);
  json["compatible"] = info.has_compatible() ? Json(as_utf8(info.compatible())) : Json(nullptr);
  Json& files = json["config_files"] = Json::array();
  for (const ConfigFile& file : info.config_files()) {
    Json entry = json_file_name(file.file_name());
    entry["sha1_checksum"] = as_utf8(file.sha1_checksum());
    entry["sha256_checksum"] = as_utf8(file.sha256_checksum());
    entry["size"] = file.has_size() ? Json(file.size()) : Json(nullptr);
    files.push_back(std::move(entry));
  }
  return json;
}

int run(const Options& options) {
  if (options.files.size() != 1) throw UsageError("give one FILE");
  const std::optional<FirmwareConfigInfo> info = load_config_info(options.files[0]);
  if (!info) return kNo;
  if (options.json) {
    print_json(as_json(*info));
  } else {
    print(for_people(*info));
  }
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
