// The install family's entry points: an opened set installed in place of
// the one installed, the set on trial committed (its floor record raised)
// or reverted to the previous one. Each runs its step of src/install/
// under the family's guard (reported.h).

#include <string>

#include "faces/reported.h"
#include "install/install.h"
#include "ostrel_wifi_firmware_config.h"

namespace ostrel_wifi::faces {
namespace {

// The guarded install, its reason and words told to *report, its failure's
// line going where line says.
int install_reported(const char* entry_point, const ostrel_wifi_config_set* set, const char* root,
                     const char* target_dir, unsigned flags, FailureLine line,
                     InstallReport* report) {
  return run_reported(
      entry_point, "install", "install into", root, target_dir,
      set == nullptr ? "no config set given" : nullptr, line, report,
      [&](const std::string& below, const std::string& dir, const std::string& target) {
        return install::install(*set, below, dir, target, flags, report);
      });
}

// The guarded commit, its reason and words told to *report, its failure's
// line going where line says.
int commit_reported(const char* entry_point, const char* root, const char* target_dir,
                    ostrel_wifi_floor_record* committed, FailureLine line, InstallReport* report) {
  ostrel_wifi_floor_record unused = {};
  return run_reported(
      entry_point, "commit", "commit of", root, target_dir, nullptr, line, report,
      [&](const std::string& below, const std::string& dir, const std::string& target) {
        return install::commit(below, dir, target, committed != nullptr ? committed : &unused);
      });
}

// The guarded revert, its reason and words told to *report, its failure's
// line going where line says.
int revert_reported(const char* entry_point, const char* root, const char* target_dir,
                    FailureLine line, InstallReport* report) {
  return run_reported(entry_point, "revert", "revert of", root, target_dir, nullptr, line, report,
                      install::revert);
}

}  // namespace
}  // namespace ostrel_wifi::faces

extern "C" OSTREL_WIFI_EXPORT int ostrel_wifi_install_config_set(const ostrel_wifi_config_set* set,
                                                                 const char* root,
                                                                 const char* target_dir,
                                                                 unsigned flags) {
  ostrel_wifi::InstallReport report;
  return ostrel_wifi::faces::install_reported("ostrel_wifi_install_config_set", set, root,
                                              target_dir, flags,
                                              ostrel_wifi::faces::FailureLine::kLogged, &report);
}

namespace ostrel_wifi {

OSTREL_WIFI_EXPORT int install_config_set(const ConfigSet& set, const std::string& root,
                                          const std::string& target_dir, unsigned flags,
                                          InstallReport* report) {
  InstallReport own;  // where the caller gives no report
  return faces::install_reported(
      "ostrel_wifi::install_config_set", set.get(), root.c_str(), target_dir.c_str(), flags,
      report != nullptr ? faces::FailureLine::kHandedOver : faces::FailureLine::kLogged,
      report != nullptr ? report : &own);
}

}  // namespace ostrel_wifi

extern "C" OSTREL_WIFI_EXPORT int ostrel_wifi_commit_config_set(
    const char* root, const char* target_dir, ostrel_wifi_floor_record* committed) {
  ostrel_wifi::InstallReport report;
  return ostrel_wifi::faces::commit_reported("ostrel_wifi_commit_config_set", root, target_dir,
                                             committed, ostrel_wifi::faces::FailureLine::kLogged,
                                             &report);
}

namespace ostrel_wifi {

OSTREL_WIFI_EXPORT int commit_config_set(const std::string& root, const std::string& target_dir,
                                         ostrel_wifi_floor_record* committed,
                                         InstallReport* report) {
  InstallReport own;  // where the caller gives no report
  return faces::commit_reported(
      "ostrel_wifi::commit_config_set", root.c_str(), target_dir.c_str(), committed,
      report != nullptr ? faces::FailureLine::kHandedOver : faces::FailureLine::kLogged,
      report != nullptr ? report : &own);
}

}  // namespace ostrel_wifi

extern "C" OSTREL_WIFI_EXPORT int ostrel_wifi_revert_config_set(const char* root,
                                                                const char* target_dir) {
  ostrel_wifi::InstallReport report;
  return ostrel_wifi::faces::revert_reported("ostrel_wifi_revert_config_set", root, target_dir,
                                             ostrel_wifi::faces::FailureLine::kLogged, &report);
}

namespace ostrel_wifi {

OSTREL_WIFI_EXPORT int revert_config_set(const std::string& root, const std::string& target_dir,
                                         InstallReport* report) {
  InstallReport own;  // where the caller gives no report
  return faces::revert_reported(
      "ostrel_wifi::revert_config_set", root.c_str(), target_dir.c_str(),
      report != nullptr ? faces::FailureLine::kHandedOver : faces::FailureLine::kLogged,
      report != nullptr ? report : &own);
}

}  // namespace ostrel_wifi
