#include "install/staging.h"

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "platform/durable_directory.h"
#include "platform/file_names.h"
#include "platform/unique_fd.h"

namespace ostrel_wifi::install {
namespace {

constexpr mode_t kFileMode = 0644, kSubdirectoryMode = 0755;

// The open subdirectories of the set being written, by their path below
// it ("wlan/fw").
using Directories = std::map<std::string, std::optional<platform::UniqueFd>>;

// The descriptor of the directory path ("" the top), made (with its
// parents) when missing; -1 with errno set when it cannot be.
int subdirectory(int top_fd, Directories* directories, const std::string& path) {
  if (path.empty()) return top_fd;
  if (const auto found = directories->find(path); found != directories->end()) {
    return found->second->get();
  }
  const size_t slash = path.rfind('/');
  const int parent =
      subdirectory(top_fd, directories, slash == std::string::npos ? "" : path.substr(0, slash));
  if (parent == -1) return -1;
  const std::string name = path.substr(slash + 1);  // the whole path when there is no slash
  if (!platform::make_directory_at(parent, name.c_str(), kSubdirectoryMode)) return -1;
  // The holder first: a failed allocation cannot lose the descriptor.
  std::optional<platform::UniqueFd>& held = (*directories)[path];
  held.emplace(platform::open_directory_at(parent, name.c_str()));
  // Readable by every reader, whatever the umask.
  const int fd = held->get();
  return fd != -1 && platform::set_mode(fd, kSubdirectoryMode) ? fd : -1;
}

size_t depth(const std::string& path) { return std::count(path.begin(), path.end(), '/'); }

}  // namespace

Status write_files(int top_fd, const std::string& top, const std::vector<File>& files,
                   const TopAttributes& attributes) {
  Directories directories;
  std::set<std::string> written;  // a name listed twice is written once
  for (const File& file : files) {
    const std::string name = platform::plain_form(file.name);
    if (name.empty()) {
      return Status(OSTREL_WIFI_INSTALL_BAD_ARGUMENT,
                    "cannot write the file named '" + file.name + "': no name is left");
    }
    if (!written.insert(name).second) continue;
    const size_t slash = name.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : name.substr(0, slash);
    const int dir_fd = subdirectory(top_fd, &directories, dir);
    if (dir_fd == -1) return failed_storage("cannot make the directory", top + "/" + dir);
    const std::string path = top + "/" + name;
    const platform::UniqueFd fd(
        platform::create_file_at(dir_fd, name.substr(slash + 1).c_str(), kFileMode));
    if (fd.get() == -1) return failed_storage("cannot create", path);
    if (!platform::write_whole(fd.get(), file.data, file.size) || !platform::flush(fd.get())) {
      return failed_storage("cannot write", path);
    }
  }

  // Each directory once its entries are in, the deepest first; the top
  // last, after it takes its owner, group and mode.
  std::vector<std::pair<std::string, int>> subdirectories;
  for (const auto& [path, fd] : directories) subdirectories.emplace_back(path, fd->get());
  std::stable_sort(subdirectories.begin(), subdirectories.end(),
                   [](const auto& a, const auto& b) { return depth(a.first) > depth(b.first); });
  for (const auto& [path, fd] : subdirectories) {
    if (!platform::flush(fd)) return failed_storage("cannot flush", top + "/" + path);
  }
  struct stat st;
  if (!platform::status_of(top_fd, &st)) return failed_storage("cannot inspect", top);
  if (attributes.set_owner && (st.st_uid != attributes.uid || st.st_gid != attributes.gid) &&
      !platform::set_owner(top_fd, attributes.uid, attributes.gid)) {
    return failed_storage("cannot give the target's owner to", top);
  }
  if (!platform::set_mode(top_fd, attributes.mode)) {
    return failed_storage("cannot set the mode of", top);
  }
  if (!platform::flush(top_fd)) return failed_storage("cannot flush", top);
  return Status();
}

}  // namespace ostrel_wifi::install
