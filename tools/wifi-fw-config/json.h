// The JSON documents the tool prints, built by nlohmann-json. It takes
// only valid UTF-8: every byte string from outside input goes in as
// as_utf8() (text.h) gives it, a file name as json_file_name() does.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace wifi_fw_config {

// Members in the order they are set, which is the documented order.
using Json = nlohmann::ordered_json;

// An object naming a file: "file_name", the name as text, or null when it
// is not valid UTF-8, since any text would be that of another name; and
// "file_name_base64", always there, its exact bytes.
Json json_file_name(const std::string& bytes);

// Prints document as one line.
void print_json(const Json& document);

}  // namespace wifi_fw_config
