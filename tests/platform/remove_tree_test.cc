#include "platform/remove_tree.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "descriptor_checked_test.h"
#include "files.h"

// The test program's own unlinkat and openat, which the platform layer
// linked into it calls: a hook may act as another process would at that
// moment, or make the call fail with the errno it returns.
namespace {

using Hook = std::function<int(int dir_fd, const char* name, int flags)>;
Hook g_before_unlinkat, g_before_openat;

template <typename Fn>
Fn real(const char* name) {
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

// Runs hook, which is off while it runs (it may itself open and remove).
int run_hook(Hook& hook, int dir_fd, const char* name, int flags) {
  if (!hook) return 0;
  Hook running = std::move(hook);
  hook = nullptr;
  const int error = running(dir_fd, name, flags);
  if (!hook) hook = std::move(running);
  return error;
}

}  // namespace

extern "C" int unlinkat(int dir_fd, const char* name, int flags) {
  static const auto real_unlinkat = real<int (*)(int, const char*, int)>("unlinkat");
  if (const int error = run_hook(g_before_unlinkat, dir_fd, name, flags)) {
    errno = error;
    return -1;
  }
  return real_unlinkat(dir_fd, name, flags);
}

#define DEFINE_OPENAT(name)                                                              \
  extern "C" int name(int dir_fd, const char* path, int flags, ...) {                    \
    va_list args;                                                                        \
    va_start(args, flags);                                                               \
    const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? va_arg(args, mode_t) : 0; \
    va_end(args);                                                                        \
    static const auto real_openat = real<int (*)(int, const char*, int, ...)>(#name);    \
    if (const int error = run_hook(g_before_openat, dir_fd, path, flags)) {              \
      errno = error;                                                                     \
      return -1;                                                                         \
    }                                                                                    \
    return real_openat(dir_fd, path, flags, mode);                                       \
  }
DEFINE_OPENAT(openat)
DEFINE_OPENAT(openat64)

namespace {

namespace fs = std::filesystem;
using ostrel_wifi::platform::remove_tree;
using ostrel_wifi::platform::RemoveResult;
using test_support::TempDir;
using test_support::write_file;

const char* result_name(RemoveResult result) {
  switch (result) {
    case RemoveResult::kRemoved: return "kRemoved";
    case RemoveResult::kFailed: return "kFailed";
    case RemoveResult::kMoved: return "kMoved";
  }
  return "?";
}

// Every path below root, relative to it and sorted: a directory ends in
// "/", a symbolic link is "name -> target", a file "name = content".
std::vector<std::string> tree_of(const std::string& root) {
  std::vector<std::string> paths;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string path = fs::relative(entry.path(), root).string();
    if (entry.is_symlink()) {
      paths.push_back(path + " -> " + fs::read_symlink(entry.path()).string());
    } else if (entry.is_directory()) {
      paths.push_back(path + "/");
    } else {
      paths.push_back(path + " = " + test_support::read_file(entry.path().string()));
    }
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

std::vector<std::string> with(std::vector<std::string> paths, std::vector<std::string> more) {
  paths.insert(paths.end(), more.begin(), more.end());
  std::sort(paths.begin(), paths.end());
  return paths;
}

// Beside each tree: a directory that is not the tree's, which must survive.
const std::vector<std::string> kOutside = {"outside/", "outside/keep.txt = k", "outside/keep/",
                                           "outside/keep/deep = d"};

void make_outside(const TempDir& dir) {
  write_file(dir / "outside/keep.txt", "k");
  write_file(dir / "outside/keep/deep", "d");
}

void make_directory(const std::string& path) { fs::create_directories(path); }
void make_link(const std::string& target, const std::string& path) {
  fs::create_symlink(target, path);
}

class RemoveTreeTest : public test_support::DescriptorCheckedTest {
 protected:
  // A removal that never ends kills the test program instead of holding it.
  void SetUp() override {
    DescriptorCheckedTest::SetUp();
    alarm(60);
  }
  void TearDown() override {
    alarm(0);
    g_before_unlinkat = nullptr;
    g_before_openat = nullptr;
    DescriptorCheckedTest::TearDown();
  }

  // remove_tree of name in dir (or below it), with errno kept for the test.
  RemoveResult remove(const std::string& name, const std::string& below = std::string()) {
    const int fd = open((dir / below).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    EXPECT_NE(fd, -1);
    errno = 0;
    const RemoveResult result = remove_tree(fd, name);
    error = errno;
    close(fd);
    return result;
  }

  TempDir dir;
  int error = 0;
};

struct Shape {
  const char* what;
  std::function<void(const TempDir&)> make;
  std::string name;
};

TEST_F(RemoveTreeTest, RemovesEveryShapeAndNothingBeside) {
  const std::vector<Shape> shapes = {
      {"a file", [](const TempDir& d) { write_file(d / "tree", "x"); }, "tree"},
      {"an empty directory", [](const TempDir& d) { make_directory(d / "tree"); }, "tree"},
      {"a wide directory",
       [](const TempDir& d) {
         for (int i = 0; i < 500; ++i) write_file(d / ("tree/f" + std::to_string(i)), "x");
         for (int i = 0; i < 200; ++i) write_file(d / ("tree/d" + std::to_string(i) + "/f"), "x");
         for (int i = 0; i < 50; ++i) make_directory(d / ("tree/e" + std::to_string(i)));
       },
       "tree"},
      {"nested directories with files, links and a FIFO at each level",
       [](const TempDir& d) {
         std::string path = d / "tree";
         for (int level = 0; level < 20; ++level) {
           write_file(path + "/file", "x");
           make_link("file", path + "/link");
           make_link("/nonexistent", path + "/dangling");
           mkfifo((path + "/fifo").c_str(), 0600);
           path += "/sub";
         }
         make_directory(path);
       },
       "tree"},
      {"a link to a directory outside, inside the tree",
       [](const TempDir& d) {
         write_file(d / "tree/a/file", "x");
         make_link(d / "outside", d / "tree/a/to-outside");
         make_link("../../outside/keep", d / "tree/to-keep");
       },
       "tree"},
      {"a link to a directory outside, as the name itself",
       [](const TempDir& d) { make_link(d / "outside", d / "tree"); }, "tree"},
      {"a name that does not exist", [](const TempDir&) {}, "tree"},
  };
  make_outside(dir);
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.what);
    shape.make(dir);
    EXPECT_EQ(result_name(remove(shape.name)), result_name(RemoveResult::kRemoved));
    EXPECT_EQ(tree_of(dir.path()), kOutside);
    expect_descriptors_as_before();
  }
}

TEST_F(RemoveTreeTest, RefusesWhatIsNotOneEntry) {
  // Named from a directory two levels down, so that a removal of ".." that
  // went ahead would stay in the test's own directory.
  write_file(dir / "x/y/a/b/file", "x");
  const std::vector<std::string> before = tree_of(dir.path());
  for (const std::string& name : {std::string(), std::string("."), std::string(".."),
                                  std::string("a/b"), std::string("a\0b", 3)}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(result_name(remove(name, "x/y")), result_name(RemoveResult::kFailed));
    EXPECT_EQ(error, EINVAL);
    EXPECT_EQ(tree_of(dir.path()), before);
  }
}

TEST_F(RemoveTreeTest, FailsWithTheErrorOfTheFailedCall) {
  errno = 0;
  EXPECT_EQ(result_name(remove_tree(-1, "tree")), result_name(RemoveResult::kFailed));
  EXPECT_EQ(errno, EBADF);

  // A file that cannot be removed: its directory's removal stops there.
  write_file(dir / "tree/sub/stuck", "x");
  write_file(dir / "tree/sub/zz", "y");
  g_before_unlinkat = [](int, const char* name, int) {
    return std::string(name) == "stuck" ? EROFS : 0;
  };
  EXPECT_EQ(result_name(remove("tree")), result_name(RemoveResult::kFailed));
  EXPECT_EQ(error, EROFS);
  EXPECT_TRUE(fs::exists(dir / "tree/sub/stuck"));
}

TEST_F(RemoveTreeTest, RepeatsInterruptedCalls) {
  write_file(dir / "tree/a/b/file", "x");
  make_link("a", dir / "tree/link");
  // Every open and removal is interrupted once before it goes through.
  bool interrupt = true;
  const Hook interrupting = [&](int, const char*, int) {
    interrupt = !interrupt;
    return interrupt ? 0 : EINTR;
  };
  g_before_unlinkat = interrupting;
  g_before_openat = interrupting;
  EXPECT_EQ(result_name(remove("tree")), result_name(RemoveResult::kRemoved));
  EXPECT_FALSE(fs::exists(dir / "tree"));
}

// What the writer of the tree adds while it is removed.
TEST_F(RemoveTreeTest, RemovesWhatIsWrittenMeanwhileAndStopsWhenNothingIsThere) {
  write_file(dir / "tree/sub/file", "x");
  int writes = 0;
  g_before_unlinkat = [&](int, const char* name, int flags) {
    if (std::string(name) == "sub" && (flags & AT_REMOVEDIR) != 0 && writes++ < 3) {
      write_file(dir / "tree/sub/late", "y");
    }
    return 0;
  };
  EXPECT_EQ(result_name(remove("tree")), result_name(RemoveResult::kRemoved));
  EXPECT_FALSE(fs::exists(dir / "tree"));
  EXPECT_EQ(writes, 4);

  // A directory that says it is not empty though its listing shows
  // nothing: a failure, not a loop without end.
  make_directory(dir / "tree/empty");
  g_before_unlinkat = [](int, const char* name, int flags) {
    return std::string(name) == "empty" && (flags & AT_REMOVEDIR) != 0 ? ENOTEMPTY : 0;
  };
  EXPECT_EQ(result_name(remove("tree")), result_name(RemoveResult::kFailed));
  EXPECT_EQ(error, ENOTEMPTY);
  EXPECT_TRUE(fs::exists(dir / "tree/empty"));
}

bool is_directory_at(int fd, const std::string& path) {
  struct stat at_fd, at_path;
  return fstat(fd, &at_fd) == 0 && stat(path.c_str(), &at_path) == 0 &&
         at_fd.st_dev == at_path.st_dev && at_fd.st_ino == at_path.st_ino;
}

struct Move {
  const char* what;
  std::string climbing_out_of;           // the directory, below dir, at whose climb the move comes
  std::string moved;                     // what is renamed to outside/moved
  std::vector<std::string> left_in_dir;  // besides outside/, once stopped
};

// The tree's writer moves part of it into a directory of its own while it
// is removed: the removal stops at the climb out of the moved directory,
// and nothing of the directory it went to is removed.
TEST_F(RemoveTreeTest, StopsWhereADirectoryWasMovedOut) {
  const std::vector<Move> moves = {
      {"the directory being climbed out of",
       "tree/a/b",
       "tree/a/b",
       {"tree/", "tree/a/", "tree/a/other = o", "outside/moved/", "outside/moved/late = l"}},
      // Climbing out of b finds a still: the move shows at the climb out of
      // a, after what was below it is removed.
      {"the directory above it", "tree/a/b", "tree/a", {"tree/", "outside/moved/"}},
  };
  for (const Move& move : moves) {
    SCOPED_TRACE(move.what);
    make_outside(dir);
    write_file(dir / "tree/a/b/c/file", "x");
    write_file(dir / "tree/a/b/last", "x");
    write_file(dir / "tree/a/other", "o");
    g_before_openat = [&](int fd, const char* name, int) {
      if (std::string(name) == ".." && is_directory_at(fd, dir / move.climbing_out_of)) {
        fs::rename(dir / move.moved, dir / "outside/moved");
        write_file(dir / "outside/moved/late", "l");
      }
      return 0;
    };
    EXPECT_EQ(result_name(remove("tree")), result_name(RemoveResult::kMoved));
    g_before_openat = nullptr;
    EXPECT_EQ(tree_of(dir.path()), with(kOutside, move.left_in_dir));
    fs::remove_all(dir / "tree");
    fs::remove_all(dir / "outside");
  }
}

// A directory put in the place of the one looked at, before it is opened.
TEST_F(RemoveTreeTest, StopsWhereADirectoryIsSwappedBeforeItIsEntered) {
  make_outside(dir);
  write_file(dir / "tree/sub/file", "x");
  write_file(dir / "outside/swapped-in/file", "s");
  g_before_openat = [&](int, const char* name, int flags) {
    if (std::string(name) == "sub" && (flags & O_DIRECTORY) != 0) {
      fs::rename(dir / "tree/sub", dir / "outside/sub");
      fs::rename(dir / "outside/swapped-in", dir / "tree/sub");
    }
    return 0;
  };
  EXPECT_EQ(result_name(remove("tree")), result_name(RemoveResult::kMoved));
  g_before_openat = nullptr;
  EXPECT_EQ(tree_of(dir.path()), with(kOutside, {"tree/", "tree/sub/", "tree/sub/file = s",
                                                 "outside/sub/", "outside/sub/file = x"}));
}

// Makes a chain of depth directories "d" below dir_fd's name, holding
// one descriptor at a time. Returns false when one cannot be made.
bool make_chain(int dir_fd, const char* name, int depth) {
  if (mkdirat(dir_fd, name, 0700) != 0) return false;
  int fd = openat(dir_fd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (int i = 0; i < depth && fd != -1; ++i) {
    const int next = mkdirat(fd, "d", 0700) == 0 ? openat(fd, "d", O_RDONLY | O_DIRECTORY) : -1;
    close(fd);
    fd = next;
  }
  return fd != -1 && close(fd) == 0;
}

// In a child process with a private mount namespace (exit 77 where none
// can be made): a directory of the tree on which something is mounted is
// not entered, whether the mount is a bind mount of a directory outside
// (same device) or a file system of its own.
TEST_F(RemoveTreeTest, NeverEntersAMountPointInTheTree) {
  struct Mount {
    const char* what;
    std::function<int(const std::string& at)> mount_at;
  };
  const std::vector<Mount> mounts = {
      {"a bind mount of a directory outside",
       [&](const std::string& at) {
         return mount((dir / "outside/keep").c_str(), at.c_str(), nullptr, MS_BIND, nullptr);
       }},
      {"a file system of its own",
       [&](const std::string& at) {
         if (mount("tmpfs", at.c_str(), "tmpfs", 0, "mode=0700") != 0) return -1;
         write_file(at + "/mounted", "m");
         return 0;
       }},
  };
  make_outside(dir);
  for (const Mount& each : mounts) {
    SCOPED_TRACE(each.what);
    write_file(dir / "tree/a/file", "x");
    make_directory(dir / "tree/a/mnt");
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
      if (unshare(CLONE_NEWNS) != 0 ||
          mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        _exit(77);
      }
      const std::string at = dir / "tree/a/mnt";
      if (each.mount_at(at) != 0) _exit(3);
      const std::vector<std::string> mounted = tree_of(at);
      const int fd = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      errno = 0;
      const RemoveResult result = remove_tree(fd, "tree");
      error = errno;
      if (result != RemoveResult::kFailed || error != EBUSY) {
        fprintf(stderr, "%s: %s\n", result_name(result), strerror(error));
        _exit(1);
      }
      if (tree_of(at) != mounted) _exit(4);
      umount2(at.c_str(), MNT_DETACH);
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77) GTEST_SKIP() << "no mount namespace";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(tree_of(dir / "outside"),
              std::vector<std::string>({"keep.txt = k", "keep/", "keep/deep = d"}));
    EXPECT_TRUE(fs::exists(dir / "tree/a/mnt"));
    fs::remove_all(dir / "tree");
  }
}

// In a child process limited to 64 descriptors: the chain, made in a
// private tmpfs where one can be mounted (the removal is then bound by the
// walk, not by the disk), and removed.
TEST_F(RemoveTreeTest, RemovesAChainOfAHundredThousandDirectoriesWithSixtyFourDescriptors) {
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    if (unshare(CLONE_NEWNS) == 0 &&
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0) {
      mount("tmpfs", dir.path().c_str(), "tmpfs", 0, "mode=0700");
    }
    const int fd = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (!make_chain(fd, "tree", 100000)) _exit(2);
    const rlimit limit = {64, 64};
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(3);
    const auto start = std::chrono::steady_clock::now();
    const RemoveResult result = remove_tree(fd, "tree");
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    struct stat st;
    if (result != RemoveResult::kRemoved || fstatat(fd, "tree", &st, AT_SYMLINK_NOFOLLOW) == 0) {
      fprintf(stderr, "%s: %s\n", result_name(result), strerror(errno));
      _exit(1);
    }
    fprintf(stderr, "removed in %.2f s\n", seconds);
    // Far longer than a walk that visits each directory a bounded number
    // of times takes; a walk that visits the chain again from its top
    // for each level would take hours.
    _exit(seconds < 30 ? 0 : 4);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  if (fs::exists(dir / "tree")) {
    // Left by a failure; too deep for the temporary directory's own removal.
    EXPECT_EQ(std::system(("rm -rf '" + (dir / "tree") + "'").c_str()), 0);
  }
}

}  // namespace
