#include "json.h"

#include "cli.h"
#include "text.h"

namespace wifi_fw_config {

Json json_file_name(const std::string& bytes) {
  // as_utf8 changes exactly the names that are not valid UTF-8.
  const std::string text = as_utf8(bytes);
  Json named = Json::object();
  named["file_name"] = text == bytes ? Json(text) : Json(nullptr);
  named["file_name_base64"] = base64(bytes);
  return named;
}

void print_json(const Json& document) { print(document.dump() + "\n"); }

}  // namespace wifi_fw_config
