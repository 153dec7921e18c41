#include "authenticity/policy.h"

#include <cerrno>
#include <cstring>

#include "common/small_files.h"
#include "log.h"
#include "platform/strings.h"

namespace ostrel_wifi::authenticity {
namespace {

bool is_blank(const std::string& line) {
  return line.find_first_not_of(" \t") == std::string::npos;
}

// A decimal from 1 to max, in its one spelling: digits only, no leading
// zero.
bool parse_count(const std::string& text, size_t max, size_t* count) {
  if (text.empty() || text[0] == '0') return false;
  size_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<size_t>(c - '0');
    if (value > max) return false;  // also before it could overflow
  }
  *count = value;
  return true;
}

// Applies one setting line to *policy, or says why it is none.
std::string apply_line(const std::string& line, size_t distinct_keys, Policy* policy,
                       bool* threshold_set) {
  const size_t equals = line.find('=');
  const std::string key = line.substr(0, equals);
  const std::string value = equals == std::string::npos ? std::string() : line.substr(equals + 1);
  if (equals == std::string::npos || (key != "compatible" && key != "threshold")) {
    return "not compatible=STR or threshold=K";
  }
  if (key == "compatible") {
    if (policy->compatible) return "compatible set a second time";
    if (!common::is_valid_compatible(value)) {
      return "compatible is not 1 to " + std::to_string(common::kMaxCompatibleSize) +
             " bytes without control bytes";
    }
    policy->compatible = value;
    return std::string();
  }
  if (*threshold_set) return "threshold set a second time";
  if (!parse_count(value, distinct_keys, &policy->threshold)) {
    // Quoted, so that an empty value or a stray carriage return shows.
    return "threshold \"" + value + "\" is not a decimal from 1 to " +
           std::to_string(distinct_keys) + ", the number of distinct trusted keys";
  }
  *threshold_set = true;
  return std::string();
}

}  // namespace

std::optional<Policy> read_policy(const platform::HeldDirectory& keys, const std::string& keys_dir,
                                  size_t distinct_keys, std::string* why) {
  Policy policy;
  policy.path = keys_dir + kPolicyFileName;
  std::string text;
  // Read like the keys beside it: not through a symbolic link, only as a
  // regular file, never waiting.
  if (keys.fd() == -1) errno = keys.error();
  if (keys.fd() == -1 || !common::read_policy_file(keys.fd(), kPolicyFileName, &text)) {
    if (errno == ENOENT) return policy;
    *why = platform::StringPrintf("policy file %s read error: %s", policy.path.c_str(),
                                  strerror(errno));
    return std::nullopt;
  }
  bool threshold_set = false;
  size_t number = 0;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    ++number;
    if (is_blank(line) || line[0] == '#') continue;
    if (const std::string bad = apply_line(line, distinct_keys, &policy, &threshold_set);
        !bad.empty()) {
      *why = platform::StringPrintf("policy file %s line %zu: %s", policy.path.c_str(), number,
                                    bad.c_str());
      return std::nullopt;
    }
  }
  return policy;
}

bool is_compatible(const Policy& policy, const FirmwareConfigInfo& info,
                   const std::string& info_path) {
  if (!policy.compatible) return true;
  if (!info.has_compatible()) {
    log_error("authenticity check: config info file %s names no compatible; the policy file %s "
              "requires %s.",
              info_path.c_str(), policy.path.c_str(), policy.compatible->c_str());
    return false;
  }
  // Byte for byte: a device class is a name, not text to normalize.
  if (info.compatible() == *policy.compatible) return true;
  log_error("authenticity check: config info file %s names compatible %s; the policy file %s "
            "requires %s.",
            info_path.c_str(), info.compatible().c_str(), policy.path.c_str(),
            policy.compatible->c_str());
  return false;
}

}  // namespace ostrel_wifi::authenticity
