/*
 * Decides whether replacing a target could destroy files that are no config set, or the very
 * source being installed. Both checks start from descriptors that the installation holds, so
 * begin() must have succeeded first, and neither writes anything. Success means no objection; a
 * question the file system cannot answer comes back as a storage failure, not as consent.
 */
#include "install/refusals.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "platform/durable_directory.h"
#include "platform/open_beneath.h"
#include "platform/unique_fd.h"

namespace ostrel_wifi::install {

Status refuse_what_is_not_a_config_set(const Installation& installation) {
  if (!installation.has_target()) return Status();
  std::vector<std::string> entries;
  if (!platform::list_entries(installation.target_fd(), &entries)) {
    return failed_storage("cannot list", installation.target());
  }
  if (entries.empty()) return Status();
  struct stat st;
  if (platform::status_at(installation.target_fd(), kConfigInfoFileName, &st)) {
    if (S_ISREG(st.st_mode)) return Status();
  } else if (errno != ENOENT) {
    return failed_storage("cannot inspect", installation.target() + kConfigInfoFileName);
  }
  // Reached where no entry has that name, and also where one has it but is not a regular file,
  // such as a directory.
  return Status(
      OSTREL_WIFI_INSTALL_NOT_A_CONFIG_SET,
      std::string("it is not a config set: it holds files but no ") + kConfigInfoFileName);
}

Status refuse_overlap(const Installation& installation, const config_set::OpenedWith& opened_with) {
  // An absent target is judged by its parent: for SRC /a/set and a new /a/set/x/new, the climb
  // starts at x.
  const int target =
      installation.has_target() ? installation.target_fd() : installation.parent_fd();
  struct stat st;
  if (!platform::status_of(target, &st)) {
    return failed_storage("cannot inspect", installation.target());
  }
  if (installation.has_target() && platform::id_of(st) == opened_with.dir_id) {
    return Status(OSTREL_WIFI_INSTALL_OVERLAP, "it is SRC itself");
  }
  const int target_within = platform::is_within(target, opened_with.dir_id);
  if (target_within == -1) return failed_storage("cannot climb from", installation.target());
  if (target_within == 1) {
    return Status(OSTREL_WIFI_INSTALL_OVERLAP, "it lies inside SRC " + opened_with.dir);
  }
  // Without a target, st is the parent's: going on would refuse a new /a/new beside SRC /a/set,
  // because /a does hold SRC.
  if (!installation.has_target()) return Status();
  // The source as it was opened: where its path no longer leads to it,
  // nothing of it is there for the install to remove.
  platform::FileId source;
  if (!platform::directory_id(opened_with.dir.c_str(), &source)) {
    if (errno == ENOENT || errno == ENOTDIR) return Status();
    return failed_storage("cannot inspect SRC", opened_with.dir);
  }
  if (source != opened_with.dir_id) return Status();
  const platform::UniqueFd source_fd(platform::open_directory(opened_with.dir.c_str()));
  if (source_fd.get() == -1) return failed_storage("cannot open SRC", opened_with.dir);
  // The same climb the other way round: from the source, looking for the target's identity in st.
  const int source_within = platform::is_within(source_fd.get(), platform::id_of(st));
  if (source_within == -1) return failed_storage("cannot climb from SRC", opened_with.dir);
  if (source_within == 1) {
    return Status(OSTREL_WIFI_INSTALL_OVERLAP, "SRC " + opened_with.dir + " lies inside it");
  }
  return Status();
}

}  // namespace ostrel_wifi::install
