#include "install/plan.h"

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include "platform/durable_directory.h"
#include "platform/file.h"
#include "platform/file_names.h"
#include "platform/open_beneath.h"
#include "platform/unique_fd.h"

namespace ostrel_wifi::install {
namespace {

// The directories that names lie in, each ending in "/": "wlan/fw/" and
// "wlan/" for "wlan/fw/board.bin".
std::set<std::string> directories_of(const std::set<std::string>& names) {
  std::set<std::string> dirs;
  for (const std::string& name : names) {
    for (size_t slash = name.find('/'); slash != std::string::npos;
         slash = name.find('/', slash + 1)) {
      dirs.insert(name.substr(0, slash + 1));
    }
  }
  return dirs;
}

// Every entry below the directory top (top_shown in lines) that is not a
// directory, by its path below it, with whether it is a regular file; a
// directory that the set has no file in is one entry, its path ending in
// "/", and is not entered, so that no depth of what the set replaces costs
// anything. One directory is open at a time, each opened again from top
// without following a link.
Status list_files(int top, const std::string& top_shown, const std::set<std::string>& set_dirs,
                  std::map<std::string, bool>* files) {
  std::vector<std::string> pending = {""};
  while (!pending.empty()) {
    const std::string dir = pending.back();
    pending.pop_back();
    const platform::UniqueFd fd(platform::open_directory_beneath(top, dir.c_str()));
    std::vector<std::string> names;
    if (fd.get() == -1 || !platform::list_entries(fd.get(), &names)) {
      return failed_storage("cannot list", top_shown + dir);
    }
    for (const std::string& name : names) {
      struct stat st;
      if (!platform::status_at(fd.get(), name.c_str(), &st)) {
        return failed_storage("cannot list", top_shown + dir + name);
      }
      const std::string sub = dir + name + "/";
      if (S_ISDIR(st.st_mode) && set_dirs.count(sub) != 0) {
        pending.push_back(sub);
      } else {
        (*files)[S_ISDIR(st.st_mode) ? sub : dir + name] = S_ISREG(st.st_mode);
      }
    }
  }
  return Status();
}

}  // namespace

Status changes_of(const Installation& installation, const std::vector<File>& files,
                  Changes* changes) {
  std::set<std::string> written;
  for (const File& file : files) written.insert(platform::plain_form(file.name));
  std::map<std::string, bool> installed;
  if (installation.has_target()) {
    const Status listed = list_files(installation.target_fd(), installation.target(),
                                     directories_of(written), &installed);
    if (!listed.ok()) return listed;
  }
  std::set<std::string> compared;
  for (const File& file : files) {
    const std::string name = platform::plain_form(file.name);
    if (!compared.insert(name).second) continue;
    const auto found = installed.find(name);
    if (found == installed.end()) {
      changes->added.push_back(name);
      continue;
    }
    std::optional<bool> same = false;
    if (found->second) {
      const platform::UniqueFd fd(platform::open_beneath(installation.target_fd(), name.c_str()));
      same = fd.get() == -1 ? std::nullopt : platform::same_content(fd.get(), file.data, file.size);
      if (!same) return failed_storage("cannot read", installation.target() + name);
    }
    if (!*same) changes->changed.push_back(name);
  }
  for (const auto& [name, regular] : installed) {
    if (written.count(name) == 0) changes->removed.push_back(name);
  }
  std::sort(changes->added.begin(), changes->added.end());
  std::sort(changes->changed.begin(), changes->changed.end());
  return Status();
}

}  // namespace ostrel_wifi::install
