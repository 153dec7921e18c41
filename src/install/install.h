// What the install family's entry points run: an install, a commit and a
// revert of target_dir below root ("" for none), target as lines name it.
// Each returns its failure, whose message is the words "<why>" of the line
// that the entry point makes whole; memory running out throws.
#pragma once

#include <string>

#include "common/status.h"
#include "ostrel_wifi_firmware_config.h"

namespace ostrel_wifi::install {

// Installs set, telling *report what changes (or, for a dry run, would
// change).
Status install(const ostrel_wifi_config_set& set, const std::string& root,
               const std::string& target_dir, const std::string& target, unsigned flags,
               InstallReport* report);

// Commits the set installed, telling *committed the record written (or
// found already).
Status commit(const std::string& root, const std::string& target_dir, const std::string& target,
              ostrel_wifi_floor_record* committed);

// Switches the previous set back in place of the one on trial.
Status revert(const std::string& root, const std::string& target_dir, const std::string& target);

}  // namespace ostrel_wifi::install
