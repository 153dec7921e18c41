// wifi-fw-config sha1: checksums in the form that sha1sum prints, and the
// check of such a list, as sha1sum -c checks it.

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "checksum_list.h"
#include "commands.h"
#include "files.h"
#include "layers.h"
#include "ostrel_wifi_firmware_config.h"

namespace wifi_fw_config {
namespace {

struct Options {
  std::vector<std::string> files;
  bool check = false, sha256 = false, status = false;
};

// The checksum of the file at path; or nothing, with *why. SHA-1 is the
// library's own, computed as the integrity check computes it; only a file
// that stops being readable after the look above gets its error line too.
std::optional<std::string> checksum_at(const std::string& path, bool sha256, std::string* why) {
  *why = why_unreadable(path);
  if (!why->empty()) return std::nullopt;
  std::optional<std::string> checksum;
  if (sha256) {
    common::FileDigester digester(common::kSignedDigests);
    if (const std::optional<common::FileDigests> digests = digests_of(path, &digester)) {
      checksum = hex_string(digests->sha256.data(), digests->sha256.size());
    }
  } else {
    checksum = calc_file_sha1checksum(path);
  }
  if (!checksum) *why = "read error";
  return checksum;
}

// The checksum of file, "-" being standard input; or nothing, with *why.
std::optional<std::string> checksum_of(const std::string& file, bool sha256, std::string* why) {
  StdinCopy stdin_copy(nullptr, fclose);
  const std::optional<std::string> path = path_to_read(file, &stdin_copy, why);
  if (!path) return std::nullopt;
  return checksum_at(*path, sha256, why);
}

int print_checksums(const Options& options) {
  int result = kYes;
  for (const std::string& file : options.files) {
    std::string why;
    if (const std::optional<std::string> checksum = checksum_of(file, options.sha256, &why)) {
      print(checksum_line(*checksum, file));
    } else {
      say(file + ": " + why);
      result = kNo;
    }
  }
  return result;
}

// What the check of one list found.
struct Tally {
  int listed = 0, malformed = 0, unreadable = 0, mismatched = 0;
};

// "1 line is", "2 lines are"...
std::string counted(int n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Checks the file that listed names, printing its line (unless quiet for
// one that matches, or with --status).
void check_listed(const ListedFile& listed, const Options& options, bool quiet, Tally* tally) {
  // sha1sum -c escapes a name, backslashes and carriage returns too, only
  // where it holds a newline, which would break its line.
  bool marked;
  const std::string escaped = escaped_name(listed.name, &marked);
  const bool newline = listed.name.find('\n') != std::string::npos;
  const std::string shown = (newline ? "\\" + escaped : listed.name) + ": ";
  std::string why;
  const std::optional<std::string> checksum = checksum_of(listed.name, options.sha256, &why);
  if (!checksum) {
    say(listed.name + ": " + why);  // with --status too, as sha1sum does
    ++tally->unreadable;
    if (!options.status) print(shown + "FAILED open or read\n");
  } else if (*checksum != listed.checksum) {
    ++tally->mismatched;
    if (!options.status) print(shown + "FAILED\n");
  } else if (!options.status && !quiet) {
    print(shown + "OK\n");
  }
}

// Checks the list in the file list ("-": standard input). Returns kYes when
// every listed file matched, kNo when one did not or could not be read,
// kUsage when the list cannot be read or holds a malformed line.
int check_list(const std::string& list, const Options& options, bool quiet) {
  const std::string named = list == "-" ? "standard input" : list;
  // Standard input stays open; a list file is closed on every path.
  int (*const close_list)(FILE*) = list == "-" ? +[](FILE*) { return 0; } : fclose;
  const std::unique_ptr<FILE, int (*)(FILE*)> stream(
      list == "-" ? stdin : fopen(list.c_str(), "re"), close_list);
  if (!stream) {
    say(list + ": " + strerror(errno));
    return kUsage;
  }
  const size_t digits = options.sha256 ? 64 : 40;
  Tally tally;
  std::unique_ptr<char, decltype(&free)> buffer(nullptr, free);
  size_t capacity = 0;
  for (;;) {
    char* line = buffer.release();
    errno = 0;
    const ssize_t length = getline(&line, &capacity, stream.get());
    buffer.reset(line);
    if (length < 0) break;
    ListedFile listed;
    switch (read_list_line(std::string(line, static_cast<size_t>(length)), digits, &listed)) {
      case ListLine::kSkipped: break;
      case ListLine::kMalformed: ++tally.malformed; break;
      case ListLine::kListed:
        ++tally.listed;
        check_listed(listed, options, quiet, &tally);
        break;
    }
  }
  if (ferror(stream.get())) {
    say(list + ": " + strerror(errno != 0 ? errno : EIO));
    return kUsage;
  }
  if (tally.listed == 0) {
    say(named + ": no properly formatted checksum lines found");
    return kUsage;
  }
  if (!options.status) {
    if (tally.malformed > 0) {
      say("WARNING: " + counted(tally.malformed, "line is", "lines are") + " improperly formatted");
    }
    if (tally.unreadable > 0) {
      say("WARNING: " + counted(tally.unreadable, "listed file", "listed files") +
          " could not be read");
    }
    if (tally.mismatched > 0) {
      say("WARNING: " + counted(tally.mismatched, "computed checksum", "computed checksums") +
          " did NOT match");
    }
  }
  if (tally.malformed > 0) return kUsage;
  return tally.unreadable + tally.mismatched > 0 ? kNo : kYes;
}

int run(const Options& options) {
  if (options.files.empty()) {
    throw UsageError(options.check ? "give at least one SUMS" : "give at least one FILE");
  }
  if (!options.check) return print_checksums(options);
  // -q after the command, or before it, is sha1sum's --quiet too.
  const bool quiet = quiet_given();
  int result = kYes;
  for (const std::string& list : options.files) {
    result = std::max(result, check_list(list, options, quiet));
  }
  return result;
}

}  // namespace

Run sha1(CLI::App& app) {
  describe(app,
           "sha1 [--sha256] FILE...\n"
           "sha1 -c [--sha256] [--quiet | --status] SUMS...",
           "Prints \"<checksum>  <FILE>\" for each FILE, as sha1sum does, computed\n"
           "the way the integrity check computes it (with --sha256, the SHA-256,\n"
           "as sha256sum does); a FILE of \"-\" is standard input (\"./-\" names a\n"
           "file called \"-\"). A file that cannot be read is reported on stderr\n"
           "with the reason; the others are still printed.\n"
           "\n"
           "With -c, checks each list SUMS (\"-\": standard input) in the format\n"
           "that sha1sum writes (with --sha256, sha256sum; not their --tag form),\n"
           "as sha1sum -c does: \"NAME: OK\", \"NAME: FAILED\" or \"NAME: FAILED\n"
           "open or read\" for each listed file, in list order, then on stderr the\n"
           "warnings of lines improperly formatted, of listed files that could not\n"
           "be read and of checksums that did NOT match. Empty lines and lines\n"
           "starting with \"#\" are skipped. --quiet (-q) leaves out the OK lines,\n"
           "--status every line but the reasons that a file cannot be read.",
           "Exit status: 0 every file read (and, with -c, matched); 1 some could not\n"
           "be read (or, with -c, did not match); 2 bad arguments, or with -c a list\n"
           "that cannot be read, holds a line improperly formatted (unlike sha1sum,\n"
           "which exits 0 for it without --strict) or lists nothing.");
  auto options = std::make_shared<Options>();
  app.add_option("FILE", options->files, "a file to checksum, or with -c a list to check");
  CLI::Option* check =
      app.add_flag("-c,--check", options->check, "check the checksums listed in each SUMS");
  app.add_flag("--sha256", options->sha256, "SHA-256 rather than SHA-1");
  app.add_flag("--status", options->status, "with -c: print nothing, the exit status says")
      ->needs(check);
  return [options] { return run(*options); };
}

}  // namespace wifi_fw_config
