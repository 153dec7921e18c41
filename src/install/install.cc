// An install: a set checked once and kept (an opened set) put in place of
// the one installed, so that readers find the old set or the whole new
// one, after any crash.

#include <sys/stat.h>

#include <cstdio>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "config_set/check.h"
#include "config_set/opened_set.h"
#include "install/failure.h"
#include "install/install.h"
#include "install/installation.h"
#include "install/plan.h"
#include "install/refusals.h"
#include "install/rollback.h"
#include "ostrel_wifi_firmware_config.h"
#include "platform/durable_directory.h"
#include "platform/memory_file.h"
#include "platform/root.h"

namespace ostrel_wifi::install {
namespace {

// The whole of the memory file fd, mapped into *mapping, as the file name
// to write; a failure names the file in the set's directory dir.
Status add_mapped(int fd, const std::string& name, const std::string& dir,
                  platform::ReadOnlyMapping* mapping, std::vector<File>* files) {
  struct stat st;
  if (!platform::status_of(fd, &st) || !mapping->map(fd, static_cast<size_t>(st.st_size))) {
    return failed_storage("cannot read the set's copy of", dir + name);
  }
  files->push_back({name, mapping->data(), static_cast<size_t>(st.st_size)});
  return Status();
}

// The set's checked bytes as they are written, without a descriptor per
// file: the listed files' from the set's one mapping, the config-info and
// signature files' from mappings of their memory files, which the caller
// keeps while the files are written.
Status files_of(const ostrel_wifi_config_set& set, platform::ReadOnlyMapping* config_info,
                platform::ReadOnlyMapping* signature, std::vector<File>* files) {
  const std::string& dir = set.opened_with.dir;
  Status failure =
      add_mapped(config_set::config_info_fd_of(set), kConfigInfoFileName, dir, config_info, files);
  if (failure.ok() && config_set::signature_fd_of(set) != -1) {
    failure = add_mapped(config_set::signature_fd_of(set),
                         std::string(kConfigInfoFileName) + ".sig", dir, signature, files);
  }
  for (size_t i = 0; failure.ok() && i < set.names.size(); ++i) {
    files->push_back({set.names[i], config_set::file_bytes_of(set, i), set.extents[i].size});
  }
  return failure;
}

}  // namespace

// Installs set as target_dir below root ("" for none), target in lines,
// telling *report what changes (or, for a dry run, would change).
Status install(const ostrel_wifi_config_set& set, const std::string& root,
               const std::string& target_dir, const std::string& target, unsigned flags,
               InstallReport* report) {
  if ((flags & ~static_cast<unsigned>(OSTREL_WIFI_INSTALL_DRY_RUN)) != 0) {
    char hex[16];
    snprintf(hex, sizeof hex, "%#x", flags);
    return Status(OSTREL_WIFI_INSTALL_BAD_ARGUMENT, std::string("unknown flags ") + hex);
  }
  const bool dry_run = (flags & OSTREL_WIFI_INSTALL_DRY_RUN) != 0;
  report->dry_run = dry_run;
  report->to_version = set.version;
  std::optional<platform::HeldDirectory> held_root;
  if (!root.empty()) held_root.emplace(nullptr, root);
  Installation installation(held_root ? &*held_root : nullptr, target_dir, target);
  Status failure = installation.begin();
  if (failure.ok()) failure = refuse_what_is_not_a_config_set(installation);
  if (failure.ok()) failure = refuse_overlap(installation, set.opened_with);
  if (failure.ok())
    failure = refuse_below_floor_record(set, held_root ? &*held_root : nullptr, target_dir, target);
  if (!failure.ok()) return failure;
  if (!dry_run) installation.settle_leftovers();
  // A set installed beside no previous one is kept as the previous set
  // while the new one is on trial; during a trial, the set on trial is
  // replaced and the older previous one stays.
  if (installation.has_target() && !installation.has_previous()) {
    installation.keep_previous(set.opened_with.config_info_sha256);
  }
  if (installation.has_target()) {
    failure = refuse_rollback(set, root, target_dir, target, &report->from_version);
  }
  platform::ReadOnlyMapping config_info, signature;
  std::vector<File> files;
  if (failure.ok()) failure = files_of(set, &config_info, &signature, &files);
  Changes changes;
  if (failure.ok()) failure = changes_of(installation, files, &changes);
  if (!failure.ok()) return failure;
  report->added = std::move(changes.added);
  report->changed = std::move(changes.changed);
  report->removed = std::move(changes.removed);
  if (dry_run) return Status();
  failure = installation.write(files);
  if (failure.ok()) failure = installation.switch_in();
  if (!failure.ok()) return failure;
  bool checks = false;
  try {
    checks = installed_copy_checks(set, root, target_dir);
  } catch (...) {
    // Memory ran out: the copy is unchecked, so the previous set goes back.
    installation.switch_back();
    throw;
  }
  if (!checks) {
    const Status back = installation.switch_back();
    return Status(OSTREL_WIFI_INSTALL_CHECK_FAILED,
                  back.ok() ? "the installed copy in " + target +
                                  " does not check; the set installed before is back"
                            : "the installed copy does not check, and " + back.message());
  }
  // The new set is in place: a replaced set that cannot be put away now,
  // memory running out included, is a leftover, which the next install
  // settles; the install is done.
  try {
    installation.put_away_replaced();
  } catch (const std::bad_alloc&) {
  }
  return Status();
}

}  // namespace ostrel_wifi::install
