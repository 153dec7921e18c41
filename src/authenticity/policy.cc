#include "authenticity/policy.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>

#include "common/small_files.h"
#include "platform/strings.h"

namespace ostrel_wifi::authenticity {
namespace {

// A policy file that cannot be used, said as the signature's reason says it.
Status policy_failure(const char* format, ...) __attribute__((format(printf, 1, 2)));
Status policy_failure(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string why = platform::StringPrintV(format, args);
  va_end(args);
  return failure(OSTREL_WIFI_CHECK_POLICY_INVALID, "%s", why.c_str());
}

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

// A line that is no valid setting, what saying why, for the policy file's
// line that names it.
Status setting_failure(const std::string& what) {
  return failure(OSTREL_WIFI_CHECK_POLICY_INVALID, "%s", what.c_str());
}

// Applies one setting line to *policy, or says why it is none.
Status apply_line(const std::string& line, size_t distinct_keys, Policy* policy,
                  bool* threshold_set) {
  const size_t equals = line.find('=');
  const std::string key = line.substr(0, equals);
  const std::string value = equals == std::string::npos ? std::string() : line.substr(equals + 1);
  if (equals == std::string::npos || (key != "compatible" && key != "threshold")) {
    return setting_failure("not compatible=STR or threshold=K");
  }
  if (key == "compatible") {
    if (policy->compatible) return setting_failure("compatible set a second time");
    if (!common::is_valid_compatible(value)) {
      return setting_failure("compatible is not 1 to " +
                             std::to_string(common::kMaxCompatibleSize) +
                             " bytes without control bytes");
    }
    policy->compatible = value;
    return Status();
  }
  if (*threshold_set) return setting_failure("threshold set a second time");
  if (!parse_count(value, distinct_keys, &policy->threshold)) {
    // Quoted, so that an empty value or a stray carriage return shows.
    return setting_failure("threshold \"" + value + "\" is not a decimal from 1 to " +
                           std::to_string(distinct_keys) + ", the number of distinct trusted keys");
  }
  *threshold_set = true;
  return Status();
}

}  // namespace

StatusOr<Policy> read_policy(const platform::HeldDirectory& keys, const std::string& keys_dir,
                             size_t distinct_keys) {
  Policy policy;
  policy.path = keys_dir + kPolicyFileName;
  std::string text;
  // Read like the keys beside it: not through a symbolic link, only as a
  // regular file, never waiting.
  if (keys.fd() == -1) errno = keys.error();
  if (keys.fd() == -1 || !common::read_policy_file(keys.fd(), kPolicyFileName, &text)) {
    if (errno == ENOENT) return policy;
    return policy_failure("policy file %s read error: %s", policy.path.c_str(), strerror(errno));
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
    if (const Status bad = apply_line(line, distinct_keys, &policy, &threshold_set); !bad.ok()) {
      return policy_failure("policy file %s line %zu: %s", policy.path.c_str(), number,
                            bad.message().c_str());
    }
  }
  return policy;
}

Status check_compatible(const Policy& policy, const FirmwareConfigInfo& info,
                        const std::string& info_path) {
  if (!policy.compatible) return Status();
  if (!info.has_compatible()) {
    return failure(OSTREL_WIFI_CHECK_INCOMPATIBLE,
                   "authenticity check: config info file %s names no compatible; the policy "
                   "file %s requires %s.",
                   info_path.c_str(), policy.path.c_str(), policy.compatible->c_str());
  }
  // Byte for byte: a device class is a name, not text to normalize.
  if (info.compatible() == *policy.compatible) return Status();
  return failure(OSTREL_WIFI_CHECK_INCOMPATIBLE,
                 "authenticity check: config info file %s names compatible %s; the policy file "
                 "%s requires %s.",
                 info_path.c_str(), info.compatible().c_str(), policy.path.c_str(),
                 policy.compatible->c_str());
}

}  // namespace ostrel_wifi::authenticity
