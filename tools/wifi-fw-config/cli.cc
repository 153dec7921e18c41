/*
 * Holds what the tool's commands share: option parsing, help, directory arguments, log filtering
 * and checked output. A command calls describe, then add_common_flags, then parse, which throws
 * UsageError for bad input. The verbosity flags set a global that the log sink and
 * show_library_error read. print and say record the first failure of standard output in another
 * global, which output_written reports at the end.
 */
#include "cli.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "common/log_tag.h"
#include "layers.h"
#include "ostrel_wifi_firmware_config.h"
#include "platform/log.h"
#include "platform/log_text.h"

namespace wifi_fw_config {
namespace {

enum class Verbosity { kQuiet, kNormal, kVerbose };
// Set by the flag callbacks while parse runs; log lines that come earlier are filtered as kNormal.
Verbosity g_verbosity = Verbosity::kNormal;

void filtered_sink(int priority, const char* tag, const char* message) {
  if (g_verbosity == Verbosity::kQuiet) return;
  // Warnings show as errors do: something was left that someone should see.
  if (priority < OSTREL_WIFI_LOG_WARNING && g_verbosity != Verbosity::kVerbose) return;
  platform::write_log_line(priority, tag, message);
}

// The errno of the first failed write to standard output, or 0.
int g_output_error = 0;

// Keeps only the first error, since later writes may fail for a different reason. EIO stands in
// when a failed write left errno at 0, because 0 here means no failure.
void note_output(bool ok) {
  if (!ok && g_output_error == 0) g_output_error = errno != 0 ? errno : EIO;
}

void flush_output() { note_output(fflush(stdout) == 0); }

// Help as every command of the tool shows it: the usage synopsis, what the
// command does, its arguments and options one a line, its exit status.
class HelpFormat : public CLI::Formatter {
 public:
  explicit HelpFormat(std::string usage) : usage_(std::move(usage)) {
    column_width(22);
    label("Positionals", "arguments");
  }

  // Each line of usage_ becomes one synopsis line, with later ones indented by the width of
  // "usage: ". For "a\nb" the first pass ends at 1 and the second at 3, the size; start then
  // becomes 4 and the loop stops. A last line without a newline ends at the size because find's
  // npos is capped by min.
  std::string make_help(const CLI::App* app, std::string, CLI::AppFormatMode mode) const override {
    std::string out = "usage: ";
    for (size_t start = 0; start < usage_.size();) {
      const size_t end = std::min(usage_.find('\n', start), usage_.size());
      if (start > 0) out += "       ";
      out += "wifi-fw-config " + usage_.substr(start, end - start) + "\n";
      start = end + 1;
    }
    if (!app->get_description().empty()) out += "\n" + app->get_description() + "\n";
    out += make_positionals(app) + make_groups(app, mode);
    if (!app->get_footer().empty()) out += "\n" + app->get_footer() + "\n";
    return out;
  }

  // "-v, --verbose" rather than CLI11's "-v,--verbose".
  std::string make_option_name(const CLI::Option* opt, bool is_positional) const override {
    std::string names = CLI::Formatter::make_option_name(opt, is_positional);
    for (size_t comma = names.find(','); comma != std::string::npos;
         comma = names.find(',', comma + 2)) {
      // The next search starts at comma + 2, past this comma and the space just inserted, so the
      // same comma is not found again.
      names.insert(comma + 1, " ");
    }
    return names;
  }

  // Only the value's name ("DIR"): the description says the rest.
  std::string make_option_opts(const CLI::Option* opt) const override {
    // A flag has type size 0 and so shows no value name.
    if (opt->get_positional() || opt->get_type_size() == 0) return "";
    return " " + opt->get_type_name();
  }

 private:
  std::string usage_;
};

// The tool's words for what CLI11 found wrong.
std::string problem(const CLI::ParseError& error, const CLI::App& app) {
  const std::string what = error.what();
  if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr) {
    bool operands_only = false;
    for (const std::string& extra : app.remaining()) {
      // The first leftover other than the leading "--" decides the message. "-x" alone is an
      // unknown option, but after "--" it is an unexpected argument, as is a single "-" anywhere.
      if (extra == "--" && !operands_only) {
        operands_only = true;
      } else if (!operands_only && extra.size() > 1 && extra[0] == '-') {
        return "unknown option " + extra;
      } else {
        return "unexpected argument " + extra;
      }
    }
  }
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr) {
    // The option's name is the text before the first colon or space, so a message starting "--dir:
    // " yields "--dir".
    const std::string flag = what.substr(0, what.find_first_of(": "));
    if (what.size() > flag.size() && what.compare(what.size() - 8, 8, " missing") == 0) {
      return flag + " needs a value";
    }
    if (what.find(" was given a disallowed flag override") != std::string::npos) {
      return (flag.size() == 1 ? "-" : "--") + flag + " takes no value";  // CLI11 names it bare
    }
  }
  return what;
}

}  // namespace

void install_log_filter() { set_ostrel_wifi_log_sink(filtered_sink); }

bool quiet_given() { return g_verbosity == Verbosity::kQuiet; }

void show_library_error(const std::string& message) {
  if (g_verbosity == Verbosity::kQuiet || message.empty()) return;
  platform::write_log_line(OSTREL_WIFI_LOG_ERROR, ostrel_wifi::kLogTag, message.c_str());
}

void describe(CLI::App& app, const char* usage, const char* about, const char* exit_status) {
  app.formatter(std::make_shared<HelpFormat>(usage));
  app.description(about);
  app.footer(exit_status);
  // CLI11 copies these defaults into an option when it is added, so describe must run before
  // add_common_flags and before a command adds its own options. With them a repeated option takes
  // its last value, and "--verbose=x" is an error that problem words as "takes no value".
  app.option_defaults()
      ->group("options")
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)
      ->disable_flag_override();
}

void add_common_flags(CLI::App& app) {
  app.set_help_flag("-h,--help", "print this help");
  // trigger_on_parse runs the callback as the flag is met, so the last one given wins: "-q -v"
  // ends verbose. Without it the order of registration would decide.
  app.add_flag_callback(
         "-v,--verbose", [] { g_verbosity = Verbosity::kVerbose; },
         "also show the library's debug lines (each checksum)")
      ->trigger_on_parse();
  app.add_flag_callback(
         "-q,--quiet", [] { g_verbosity = Verbosity::kQuiet; },
         "show none of the library's log lines")
      ->trigger_on_parse();
}

bool parse(CLI::App& app, const Args& args) {
  // CLI11 consumes this vector from the back, so the first argument has to be last.
  std::vector<std::string> reversed(args.rbegin(), args.rend());  // as CLI11 takes them
  try {
    app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    // CallForHelp derives from ParseError, so its handler has to come first or a request for help
    // would be thrown as a usage error. The false result tells the caller that help was printed
    // and there is no command to run.
    print(app.help());
    return false;
  } catch (const CLI::ParseError& error) {
    throw UsageError(problem(error, app));
  }
  return true;
}

uint32_t parse_config_version(const std::string& flag, const std::string& text) {
  const std::string why = flag + " takes a decimal from 0 to 4294967294, not '" + text + "'";
  // strtoull would also take leading blanks and a sign, turning "-1" into a huge value, so
  // anything but digits is refused beforehand.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
    throw UsageError(why);
  }
  errno = 0;
  const unsigned long long value = strtoull(text.c_str(), nullptr, 10);
  // ERANGE catches numbers beyond unsigned long long. The comparison refuses 4294967295, the
  // marker for no version, and all above it, so the cast below loses nothing.
  if (errno == ERANGE || value >= kNoConfigVersion) throw UsageError(why);
  return static_cast<uint32_t>(value);
}

// Only adds the slash that lets a file name be appended, "conf" becoming "conf/"; unlike
// existing_directory it does not look at the disk.
std::string as_directory(const std::string& dir) {
  if (dir.empty()) throw UsageError("--dir needs a directory, not an empty string");
  return dir.back() == '/' ? dir : dir + "/";
}

std::string existing_directory(const char* flag, const std::string& dir) {
  if (dir.empty()) throw UsageError(std::string(flag) + " needs a directory, not an empty string");
  struct stat status;
  const std::string named = flag + (" " + dir);
  if (stat(dir.c_str(), &status) != 0) throw UsageError(named + ": " + strerror(errno));
  // stat succeeded here and set no errno, so the reason is named directly. As stat follows links,
  // a link to a directory passes.
  if (!S_ISDIR(status.st_mode)) throw UsageError(named + ": " + strerror(ENOTDIR));
  return dir.back() == '/' ? dir : dir + "/";
}

std::string keys_directory(const std::string& keys) { return existing_directory("--keys", keys); }

std::string below_root(const std::string& root, const char* builtin_dir) {
  // Called only for its exception when root is unusable; the path it returns, with a slash at the
  // end, is not wanted here.
  existing_directory("--root", root);
  std::string base = root;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  // builtin_dir brings its own leading slash: "/mnt/" and "/etc/fw/" give "/mnt/etc/fw/". A root
  // of "/" would double that slash, so builtin_dir is returned alone.
  if (base == "/") return builtin_dir;
  return base + builtin_dir;
}

void say(const std::string& message) {
  flush_output();  // what went before on a shared terminal shows before it
  // A message names files from outside input: escaped as the library's
  // lines are, it stays one line whatever a name holds.
  const platform::LogText line("wifi-fw-config", message.c_str());
  fprintf(stderr, "%s\n", line.data());
}

// A short write is only noted, so callers can print on and learn of it from output_written.
void print(const std::string& text) {
  note_output(fwrite(text.data(), 1, text.size(), stdout) == text.size());
}

// Belongs after the last print, since buffered text may fail only when flushed. The message goes
// to stderr directly and appears even under --quiet.
bool output_written() {
  flush_output();
  if (g_output_error == 0) return true;
  fprintf(stderr, "wifi-fw-config: write error: %s\n", strerror(g_output_error));
  return false;
}

}  // namespace wifi_fw_config
