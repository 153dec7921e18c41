// Opened config sets: the entry points that check a set once and keep what
// was checked, and the accessors of what they keep.

#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>

#include "config_set/check.h"
#include "config_set/opened_set.h"
#include "log.h"
#include "no_throw.h"
#include "ostrel_wifi_firmware_config.h"
#include "platform/memory_file.h"
#include "platform/unique_fd.h"

using ostrel_wifi::CheckReport;
using ostrel_wifi::ConfigSet;
using ostrel_wifi::log_error;
using ostrel_wifi::run_without_throwing;
using ostrel_wifi::run_without_throwing_into;
using ostrel_wifi::SetRules;

namespace {

// Runs check (which checks a set into the set it is given) under the entry
// point's guard: the opened set, or null with report->reason saying why,
// memory running out included. Nothing of a failed set is kept.
template <typename Check>
ostrel_wifi_config_set* open_set(const char* entry_point, CheckReport* report, Check&& check) {
  *report = CheckReport();
  // Tells a check that returned from one that was cut short by an exception. Both end with a null
  // set, but only the first has put its own reason in the report.
  bool answered = false;
  ostrel_wifi_config_set* set = run_without_throwing_into<ostrel_wifi_config_set*>(
      &report->message, entry_point, nullptr, [&]() -> ostrel_wifi_config_set* {
        // The holder frees the half-filled set if the check fails or throws. Only a passed check
        // reaches release(), and from then on the set belongs to the caller, who ends it with
        // close_ostrel_wifi_config_set().
        auto opened = std::make_unique<ostrel_wifi_config_set>();
        const bool checked = check(opened.get());
        answered = true;
        return checked ? opened.release() : nullptr;
      });
  // Overrides whatever reason an interrupted check had already written. A check that returned
  // false keeps its reason, for example OSTREL_WIFI_CHECK_ROLLBACK.
  if (!answered) report->reason = OSTREL_WIFI_CHECK_NO_MEMORY;
  return set;
}

// Common to the C and C++ openers of the OTA set. The rules are left to check_device_set(), so
// neither keys nor a minimum version are passed; the opener that takes no root passes an empty
// one.
ostrel_wifi_config_set* open_ota_set(const char* entry_point, const std::string& root,
                                     const ostrel_wifi::FileVerdictSink& on_file,
                                     CheckReport* report) {
  return open_set(entry_point, report, [&](ostrel_wifi_config_set* keep) {
    return ostrel_wifi::config_set::check_device_set(root, on_file, report, keep);
  });
}

// The C face's answer: the set, or null with the failure's line logged and
// told to failure (unless null).
ostrel_wifi_config_set* fill_failure(ostrel_wifi_config_set* set, const CheckReport& report,
                                     ostrel_wifi_check_failure* failure) {
  // Reached after a passed check too, so a failure struct given by the caller is overwritten on
  // every call that gets this far.
  ostrel_wifi::config_set::log_report_failure(report);
  if (failure != nullptr) {
    failure->reason = report.reason;
    failure->file_index = report.file_index;
  }
  return set;
}

// Returns null without running a check. It goes through fill_failure() with a fresh report, so
// file_index receives the report's initial value and not something left from an earlier call.
ostrel_wifi_config_set* refuse_argument(const char* line, ostrel_wifi_check_failure* failure) {
  log_error("%s", line);
  CheckReport report;
  report.reason = OSTREL_WIFI_CHECK_BAD_ARGUMENT;
  return fill_failure(nullptr, report, failure);
}

// The one test for null and for the end of the list: with three files, 2 passes and 3 does not.
// The same index is then used for names, extents and file_fds, so these must stay in the same
// order and of the same length.
bool in_range(const ostrel_wifi_config_set* set, size_t index) {
  return set != nullptr && index < set->extents.size();
}

// Tests nothing itself: set must not be null and index must be that of a listed file, which
// callers establish first.
const unsigned char* bytes_of(const ostrel_wifi_config_set* set, size_t index) {
  return ostrel_wifi::config_set::file_bytes_of(*set, index);
}

// The index-th listed file's memory file of its own, made on first request
// from the set's mapped bytes; -1 with errno when it cannot be made.
int own_descriptor(const char* entry_point, const ostrel_wifi_config_set* set, size_t index) {
  // The slot is filled through a const set, so even a plain query can create a descriptor. What is
  // kept here stays with the set, and later calls for the same index return it at once.
  ostrel_wifi::config_set::KeptOnce& kept = set->file_fds[index];
  const int fd = kept.get();
  if (fd != -1) return fd;
  // Serves as in open_set(): it stays false only if the work threw. A sealed_copy() that merely
  // failed has set it, and its errno is left for the caller.
  bool answered = false;
  const int made = run_without_throwing<int>(entry_point, -1, [&] {
    // The holder first: a failed allocation cannot lose the descriptor.
    std::unique_ptr<ostrel_wifi::platform::UniqueFd> copy(
        new ostrel_wifi::platform::UniqueFd(ostrel_wifi::platform::sealed_copy(
            "wifi-config-file", bytes_of(set, index), set->extents[index].size)));
    answered = true;
    // A failed copy is not kept, so the next request tries again. On success the answer is what
    // keep() returns, not the number of the copy just made.
    return copy->get() == -1 ? -1 : kept.keep(std::move(copy));
  });
  if (!answered) errno = ENOMEM;
  return made;
}

}  // namespace

extern "C" OSTREL_WIFI_EXPORT ostrel_wifi_config_set* open_ostrel_vendor_wifi_config_set(
    const char* dir, const char* keys_dir, uint32_t min_version,
    ostrel_wifi_check_failure* failure) {
  // The arguments are refused before any string is made from them, and before a set is allocated.
  if (dir == nullptr) return refuse_argument("authenticity check: no directory given.", failure);
  if (keys_dir == nullptr) {
    return refuse_argument("authenticity check: no keys directory given.", failure);
  }
  if (*keys_dir == '\0') {
    // To the check, no keys directory would mean no signature.
    return refuse_argument("authenticity check: keys directory  does not end in /.", failure);
  }
  CheckReport report;
  ostrel_wifi_config_set* set =
      open_set("open_ostrel_vendor_wifi_config_set", &report, [&](ostrel_wifi_config_set* keep) {
        // Filled inside the guard, because copying keys_dir into a string can throw.
        SetRules rules;
        rules.keys_dir = keys_dir;
        rules.min_version = min_version;
        return ostrel_wifi::config_set::check_set("", dir, rules, nullptr, &report, keep);
      });
  return fill_failure(set, report, failure);
}

extern "C" OSTREL_WIFI_EXPORT ostrel_wifi_config_set* open_ostrel_vendor_wifi_config_set_unsigned(
    const char* dir, ostrel_wifi_check_failure* failure) {
  if (dir == nullptr) return refuse_argument("integrity check: no directory given.", failure);
  CheckReport report;
  ostrel_wifi_config_set* set = open_set(
      "open_ostrel_vendor_wifi_config_set_unsigned", &report, [&](ostrel_wifi_config_set* keep) {
        // Default rules name no keys directory, which check_set takes as a request for the
        // integrity check alone.
        return ostrel_wifi::config_set::check_set("", dir, SetRules(), nullptr, &report, keep);
      });
  return fill_failure(set, report, failure);
}

extern "C" OSTREL_WIFI_EXPORT ostrel_wifi_config_set* open_ostrel_ota_updated_wifi_config_set(
    ostrel_wifi_check_failure* failure) {
  CheckReport report;
  ostrel_wifi_config_set* set =
      open_ota_set("open_ostrel_ota_updated_wifi_config_set", "", nullptr, &report);
  return fill_failure(set, report, failure);
}

extern "C" OSTREL_WIFI_EXPORT ostrel_wifi_config_set*
open_ostrel_ota_updated_wifi_config_set_in_root(const char* root,
                                                ostrel_wifi_check_failure* failure) {
  if (root == nullptr) {
    return refuse_argument("open_ostrel_ota_updated_wifi_config_set_in_root: no root given.",
                           failure);
  }
  CheckReport report;
  ostrel_wifi_config_set* set =
      open_ota_set("open_ostrel_ota_updated_wifi_config_set_in_root", root, nullptr, &report);
  return fill_failure(set, report, failure);
}

extern "C" OSTREL_WIFI_EXPORT uint32_t
ostrel_wifi_config_set_version(const ostrel_wifi_config_set* set) {
  return set != nullptr ? set->version : kNoConfigVersion;
}

extern "C" OSTREL_WIFI_EXPORT size_t
ostrel_wifi_config_set_file_count(const ostrel_wifi_config_set* set) {
  return set != nullptr ? set->extents.size() : 0;
}

extern "C" OSTREL_WIFI_EXPORT const char* ostrel_wifi_config_set_file_name(
    const ostrel_wifi_config_set* set, size_t index) {
  // The text belongs to the set's own list of names, so the pointer must not be freed or used once
  // the set is closed.
  return in_range(set, index) ? set->names[index].c_str() : nullptr;
}

extern "C" OSTREL_WIFI_EXPORT const void* ostrel_wifi_config_set_file_data(
    const ostrel_wifi_config_set* set, size_t index, size_t* size) {
  const bool listed = in_range(set, index);
  // Written for an index out of range as well, so the caller never reads a stale size beside a
  // null pointer.
  if (size != nullptr) *size = listed ? set->extents[index].size : 0;
  return listed ? bytes_of(set, index) : nullptr;
}

extern "C" OSTREL_WIFI_EXPORT int ostrel_wifi_config_set_files_fd(
    const ostrel_wifi_config_set* set) {
  // The set's own descriptor, lent and not given: the caller must not close it. It covers the
  // listed files together, and ostrel_wifi_config_set_file_range() tells where each one lies.
  return set != nullptr ? set->files->get() : -1;
}

extern "C" OSTREL_WIFI_EXPORT bool ostrel_wifi_config_set_file_range(
    const ostrel_wifi_config_set* set, size_t index, size_t* offset, size_t* size) {
  // On false neither output is touched. On true an offset of 4096 with a size of 100 means bytes
  // 4096 to 4195 of the common memory file.
  if (!in_range(set, index) || offset == nullptr || size == nullptr) return false;
  *offset = set->extents[index].offset;
  *size = set->extents[index].size;
  return true;
}

extern "C" OSTREL_WIFI_EXPORT int ostrel_wifi_config_set_file_fd(const ostrel_wifi_config_set* set,
                                                                 size_t index) {
  if (!in_range(set, index)) {
    errno = EINVAL;
    return -1;
  }
  // Lends the descriptor that the set keeps, so repeated calls share it. A caller who needs one to
  // close uses ostrel_wifi_config_set_open_file().
  return own_descriptor("ostrel_wifi_config_set_file_fd", set, index);
}

extern "C" OSTREL_WIFI_EXPORT int ostrel_wifi_config_set_open_file(
    const ostrel_wifi_config_set* set, const char* file_name) {
  if (set == nullptr || file_name == nullptr) {
    errno = EINVAL;
    return -1;
  }
  for (size_t i = 0; i < set->names.size(); ++i) {
    // The whole name must match exactly, byte for byte; were a name listed twice, the first entry
    // would answer.
    if (set->names[i] != file_name) continue;
    const int own = own_descriptor("ostrel_wifi_config_set_open_file", set, i);
    if (own == -1) return -1;
    // Opened anew, as the caller is to own and close the result while the set goes on using its
    // descriptor.
    const int reopened = ostrel_wifi::platform::reopen_read_only(own);
    // Only ENOENT leads to the copy below. Any other error, such as having no descriptor left, is
    // returned with its errno.
    if (reopened != -1 || errno != ENOENT) return reopened;
    // No /proc here: a sealed copy of the caller's own.
    return ostrel_wifi::platform::sealed_copy("wifi-config-file", bytes_of(set, i),
                                              set->extents[i].size);
  }
  // The name is not in the list, as distinct from the EINVAL of a null argument.
  errno = ENOENT;
  return -1;
}

extern "C" OSTREL_WIFI_EXPORT int ostrel_wifi_config_set_config_info_fd(
    const ostrel_wifi_config_set* set) {
  return set != nullptr ? set->config_info->get() : -1;
}

extern "C" OSTREL_WIFI_EXPORT int ostrel_wifi_config_set_signature_fd(
    const ostrel_wifi_config_set* set) {
  // An absent signature gives -1, just as a null set does.
  return set != nullptr && set->signature ? set->signature->get() : -1;
}

extern "C" OSTREL_WIFI_EXPORT void close_ostrel_wifi_config_set(ostrel_wifi_config_set* set) {
  // Null is accepted, as delete ignores it. Pointers and descriptors lent by the accessors end
  // with the set.
  delete set;
}

namespace ostrel_wifi {

// The C++ face's entry points hand the failure's line over in the caller's
// report; without one (null) they log it.

OSTREL_WIFI_EXPORT ConfigSet open_config_set(const std::string& dir, const SetRules& rules,
                                             const ostrel_wifi::FileVerdictSink& on_file,
                                             CheckReport* report) {
  CheckReport own;
  // The check always needs a report to write to, so a local one stands in when the caller passes
  // null.
  CheckReport* filled = report != nullptr ? report : &own;
  // The ConfigSet takes over the raw pointer, which is null after a failure.
  ConfigSet set(open_set("ostrel_wifi::open_config_set", filled, [&](ostrel_wifi_config_set* keep) {
    return ostrel_wifi::config_set::check_set("", dir, rules, on_file, filled, keep);
  }));
  if (report == nullptr) config_set::log_report_failure(own);
  return set;
}

OSTREL_WIFI_EXPORT ConfigSet open_config_set_in_root(const std::string& root,
                                                     const std::string& dir, const SetRules& rules,
                                                     const ostrel_wifi::FileVerdictSink& on_file,
                                                     CheckReport* report) {
  CheckReport own;
  CheckReport* filled = report != nullptr ? report : &own;
  ConfigSet set(
      open_set("ostrel_wifi::open_config_set_in_root", filled, [&](ostrel_wifi_config_set* keep) {
        // Differs from open_config_set() in handing on the root, where that one passes an empty
        // string.
        return ostrel_wifi::config_set::check_set(root, dir, rules, on_file, filled, keep);
      }));
  if (report == nullptr) config_set::log_report_failure(own);
  return set;
}

OSTREL_WIFI_EXPORT ConfigSet open_ota_config_set(const std::string& root,
                                                 const ostrel_wifi::FileVerdictSink& on_file,
                                                 CheckReport* report) {
  CheckReport own;
  ConfigSet set(open_ota_set("ostrel_wifi::open_ota_config_set", root, on_file,
                             report != nullptr ? report : &own));
  // Logged only for the local report; with the caller's own, the failure's line is theirs to write
  // or drop.
  if (report == nullptr) config_set::log_report_failure(own);
  return set;
}

}  // namespace ostrel_wifi
