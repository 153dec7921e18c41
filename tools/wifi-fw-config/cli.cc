#include "cli.h"

#include <cstdio>

#include "ostrel_wifi_firmware_config.h"
#include "platform/log.h"

namespace cli {
namespace {

enum class Verbosity { kQuiet, kNormal, kVerbose };
Verbosity g_verbosity = Verbosity::kNormal;

void filtered_sink(int priority, const char* tag, const char* message) {
  if (g_verbosity == Verbosity::kQuiet) return;
  if (priority < OSTREL_WIFI_LOG_ERROR && g_verbosity != Verbosity::kVerbose) return;
  platform::write_log_line(priority, tag, message);
}

}  // namespace

void install_log_filter() { set_ostrel_wifi_log_sink(filtered_sink); }

bool take_verbosity(const std::string& arg) {
  if (arg == "-v" || arg == "--verbose") {
    g_verbosity = Verbosity::kVerbose;
  } else if (arg == "-q" || arg == "--quiet") {
    g_verbosity = Verbosity::kQuiet;
  } else {
    return false;
  }
  return true;
}

bool read_args(const Args& args, const char* help, const FlagTaker& take_flag,
               const OperandTaker& take_operand) {
  bool flags_done = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (flags_done || arg.size() < 2 || arg[0] != '-') {
      if (!take_operand) throw UsageError("unexpected argument " + arg);
      take_operand(arg);
    } else if (arg == "--") {
      flags_done = true;
    } else if (arg == "-h" || arg == "--help") {
      fputs(help, stdout);
      return false;
    } else if (!take_verbosity(arg) && !(take_flag && take_flag(arg, args, &i))) {
      throw UsageError("unknown option " + arg);
    }
  }
  return true;
}

std::string take_value(const Args& args, size_t* i) {
  if (*i + 1 >= args.size()) throw UsageError(args[*i] + " needs a value");
  *i += 1;
  return args[*i];
}

std::string as_directory(const std::string& dir) {
  if (dir.empty()) throw UsageError("the directory is empty");
  return dir.back() == '/' ? dir : dir + "/";
}

std::string below_root(const std::string& root, const char* builtin_dir) {
  if (root.empty()) return builtin_dir;
  std::string base = root;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  if (base == "/") return builtin_dir;
  return base + builtin_dir;
}

void say(const std::string& message) { fprintf(stderr, "wifi-fw-config: %s\n", message.c_str()); }

}  // namespace cli
