// Opened config sets: what a set that opens holds and hands out, that no
// later change of the directory reaches it, and why one does not open.

#include <fcntl.h>
#include <openssl/sha.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "descriptor_checked_test.h"
#include "fixtures.h"
#include "ostrel_wifi_firmware_config.h"
#include "signed_set.h"

namespace {

using test_support::DescriptorCheckedTest;
using test_support::encode_config_info;
using test_support::error_line;
using test_support::LogCapture;
using test_support::read_file;
using test_support::sha1sum_of;
using test_support::signature_by;
using test_support::SignedSet;
using test_support::TempDir;
using test_support::trusted_key;
using test_support::write_file;
using Lines = std::vector<std::string>;

class OpenedSetTest : public DescriptorCheckedTest {
 protected:
  void SetUp() override {
    set_.write_signed(5);
    DescriptorCheckedTest::SetUp();
  }
  // The returned ConfigSet owns the handle and closes it. The floor of 0 lets any version through,
  // and without a failure to fill a refused open shows only as an empty ConfigSet and in the log.
  ostrel_wifi::ConfigSet open_set() {
    return ostrel_wifi::ConfigSet(open_ostrel_vendor_wifi_config_set(
        set_.dir().c_str(), set_.keys_dir().c_str(), 0, nullptr));
  }

  SignedSet set_;
  LogCapture log_;  // keeps the checksum lines off standard error
};

TEST_F(OpenedSetTest, HoldsTheVersionTheNamesInListOrderAndEveryFilesBytes) {
  const std::string info = read_file(set_.info_path());
  const std::string signature = read_file(set_.signature_path());
  const ostrel_wifi::ConfigSet opened = open_set();
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened.version(), 5u);
  ASSERT_EQ(opened.file_count(), 2u);
  EXPECT_STREQ(opened.file_name(0), "a.bin");
  EXPECT_STREQ(opened.file_name(1), "sub/b.bin");
  EXPECT_EQ(test_support::bytes_at(opened.file_fd(0)), "alpha");
  EXPECT_EQ(test_support::bytes_at(opened.file_fd(1)), "beta");
  EXPECT_EQ(test_support::bytes_at(opened.config_info_fd()), info);
  EXPECT_EQ(test_support::bytes_at(opened.signature_fd()), signature);
  EXPECT_EQ(opened.file_data(0), "alpha");
  EXPECT_EQ(opened.file_data(1), "beta");
  // Out of range: no name, no descriptor, no bytes.
  EXPECT_EQ(opened.file_name(2), nullptr);
  errno = 0;
  EXPECT_EQ(opened.file_fd(2), -1);
  EXPECT_EQ(errno, EINVAL);
  // The largest index, which a bounds check written as index + 1 would wrap round to 0 and let
  // through.
  EXPECT_EQ(opened.file_fd(SIZE_MAX), -1);
  // Starts at a value that is neither 0 nor a real size, so the 0 below must have been written by
  // the call.
  size_t size = 7;
  EXPECT_EQ(ostrel_wifi_config_set_file_data(opened.get(), 2, &size), nullptr);
  EXPECT_EQ(size, 0u);
  // A null pointer means no such file; a listed file that is empty has a pointer that is not null
  // and a size of 0.
  EXPECT_EQ(opened.file_data(SIZE_MAX).data(), nullptr);
}

TEST_F(OpenedSetTest, TheListedFilesLieOneAfterAnotherInOneSealedMemoryFile) {
  // The empty file in the middle shows that an entry may take no room: alpha covers bytes 0 to 4,
  // empty.bin starts and ends at 5, and beta starts at 5 too.
  const std::string bytes =
      set_.write_info(5, {set_.add_file("a.bin", "alpha"), set_.add_file("empty.bin", ""),
                          set_.add_file("sub/b.bin", "beta")});
  set_.write_signatures({signature_by(trusted_key(), bytes)});
  const ostrel_wifi::ConfigSet opened = open_set();
  ASSERT_TRUE(opened);
  const int fd = opened.files_fd();
  ASSERT_NE(fd, -1);
  // No padding, separator or terminator lies between the files: 5 + 0 + 4 bytes give exactly these
  // nine.
  EXPECT_EQ(test_support::bytes_at(fd), "alphabeta");
  // Compared as a whole set of seals. F_SEAL_SEAL belongs to it, as it fixes the set of seals for
  // good.
  EXPECT_EQ(fcntl(fd, F_GET_SEALS), F_SEAL_WRITE | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL);
  // Close-on-exec keeps the descriptor from leaking into a program the process starts.
  EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
  const struct {
    size_t offset, size;
    const char* bytes;
  } expected[] = {{0, 5, "alpha"}, {5, 0, ""}, {5, 4, "beta"}};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    // Start values that no entry here has, so both numbers must come from the call.
    size_t offset = SIZE_MAX, size = SIZE_MAX;
    ASSERT_TRUE(opened.file_range(i, &offset, &size));
    EXPECT_EQ(offset, expected[i].offset);
    EXPECT_EQ(size, expected[i].size);
    // The pointer is into the mapping of that very memory file.
    const std::string_view data = opened.file_data(i);
    // Asked of the empty file too, as this is what tells it from an index out of range.
    EXPECT_NE(data.data(), nullptr);
    EXPECT_EQ(data, expected[i].bytes);
    EXPECT_EQ(test_support::bytes_at(opened.file_fd(i)), expected[i].bytes);
  }
  // A refused file_range() leaves both outputs as they were, whereas a refused file_data() sets
  // its size to 0.
  size_t offset = 1, size = 2;
  EXPECT_FALSE(opened.file_range(3, &offset, &size));
  EXPECT_EQ(offset, 1u);
  EXPECT_EQ(size, 2u);
  // Index 0 is valid here, so the refusal is for the null output alone.
  EXPECT_FALSE(opened.file_range(0, nullptr, &size));
  // The mapping is read-only and private: the memory file's pages, which
  // no write can reach.
  EXPECT_EQ(pwrite(fd, "x", 1, 0), -1);
  EXPECT_EQ(errno, EPERM);
}

TEST_F(OpenedSetTest, AFilesOwnDescriptorIsMadeOnFirstRequestAndKept) {
  const ostrel_wifi::ConfigSet opened = open_set();
  ASSERT_TRUE(opened);
  // Counted after the open, so the descriptors the set holds from the start are already in it and
  // only the file's own can add to it.
  const int before = test_support::open_descriptor_count();
  const int fd = opened.file_fd(1);
  ASSERT_NE(fd, -1);
  EXPECT_EQ(test_support::open_descriptor_count(), before + 1);
  // The second request gives the number made by the first and opens nothing, so callers share this
  // descriptor and its offset.
  EXPECT_EQ(opened.file_fd(1), fd);
  EXPECT_EQ(test_support::open_descriptor_count(), before + 1);
  struct stat st;
  ASSERT_EQ(fstat(fd, &st), 0);
  EXPECT_EQ(st.st_size, 4);
  // Handed out at its start although four bytes were put into the file, so a caller can read
  // without seeking first.
  EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 0);
}

TEST_F(OpenedSetTest, ThreadsThatFirstAskForOneFileAtOnceAllGetTheOneKept) {
  // The first request for a file happens once per opened set, so each round opens a new one to get
  // another chance at the race.
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    const ostrel_wifi::ConfigSet opened = open_set();
    ASSERT_TRUE(opened);
    const int before = test_support::open_descriptor_count();
    constexpr int kThreads = 8;
    std::atomic<int> ready{0};
    // file_fd() gives -1 or a descriptor, so a slot still at -2 would mean that its thread never
    // stored an answer.
    std::vector<int> got(kThreads, -2);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      // The index t is captured by value, since the loop changes its own copy while the threads
      // run. Each thread writes only its own slot, so the vector needs no lock.
      threads.emplace_back([&, t] {
        ready.fetch_add(1);
        // A spinning barrier: no thread goes on before all eight have counted themselves in, which
        // makes their first requests overlap as closely as possible.
        while (ready.load() < kThreads) {
        }
        got[t] = opened.file_fd(0);
      });
    }
    // After the joins the slots can be read without a race, and no thread uses the set any more
    // when it is closed at the end of the round.
    for (std::thread& thread : threads) thread.join();
    ASSERT_NE(got[0], -1);
    // A thread that loses the race must return the winner's descriptor and not the one it made
    // itself.
    EXPECT_EQ(got, std::vector<int>(kThreads, got[0]));
    // The copies that were not kept are closed.
    EXPECT_EQ(test_support::open_descriptor_count(), before + 1);
    EXPECT_EQ(test_support::bytes_at(got[0]), "alpha");
    EXPECT_EQ(opened.file_data(0), "alpha");
  }
}

TEST_F(OpenedSetTest, NoChangeOfTheDirectoryReachesAnOpenedSet) {
  const ostrel_wifi::ConfigSet opened = open_set();
  ASSERT_TRUE(opened);
  // The writer rewrites a listed file in place, replaces another, and
  // replaces the config-info and signature files.
  write_file(set_.dir() + "a.bin", "ALPHA, rewritten");
  write_file(set_.dir() + "sub/b.bin.new", "other");
  // A rename leaves the old inode untouched and a rewrite in place changes it; a set that merely
  // kept the directory's files open would survive the first and not the second.
  ASSERT_EQ(rename((set_.dir() + "sub/b.bin.new").c_str(), (set_.dir() + "sub/b.bin").c_str()), 0);
  // Neither change so far touched the config-info file, so these are still the bytes the set was
  // opened with.
  const std::string info = read_file(set_.info_path());
  write_file(set_.info_path(), "garbage");
  unlink(set_.signature_path().c_str());

  EXPECT_EQ(test_support::bytes_at(opened.file_fd(0)), "alpha");
  EXPECT_EQ(test_support::bytes_at(opened.file_fd(1)), "beta");
  EXPECT_EQ(test_support::bytes_at(opened.config_info_fd()), info);
  // A descriptor asked for by name after the changes still comes from the kept copy, not from the
  // file now in the directory.
  const int fresh = opened.open_file("a.bin");
  ASSERT_NE(fresh, -1);
  EXPECT_EQ(test_support::bytes_at(fresh), "alpha");
  close(fresh);
}

TEST_F(OpenedSetTest, EveryDescriptorIsSealedAgainstEveryChange) {
  const ostrel_wifi::ConfigSet opened = open_set();
  ASSERT_TRUE(opened);
  // Write, shrink and grow protect the bytes and the size; the seal on sealing stops anyone from
  // changing the set of seals.
  const int all_seals = F_SEAL_WRITE | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL;
  for (const int fd : {opened.files_fd(), opened.file_fd(0), opened.file_fd(1),
                       opened.config_info_fd(), opened.signature_fd()}) {
    SCOPED_TRACE(fd);
    EXPECT_EQ(fcntl(fd, F_GET_SEALS), all_seals);
    EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    // The expected error is EPERM and not the EBADF of a descriptor opened only for reading: it is
    // the seal that refuses, so the protection does not hang on the open mode.
    EXPECT_EQ(pwrite(fd, "x", 1, 0), -1);
    EXPECT_EQ(errno, EPERM);
    EXPECT_EQ(ftruncate(fd, 0), -1);
    EXPECT_EQ(errno, EPERM);
  }
  // Not even a read-write reopen can write.
  for (const int fd : {opened.files_fd(), opened.file_fd(0)}) {
    // Opening through /proc makes a new open file description with an access mode of its own, a
    // way round a read-only descriptor but not round a seal, which belongs to the file itself.
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    const int writable = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    // The kernel may refuse the reopen altogether, which is just as good; only where it succeeds
    // is there a write to try.
    if (writable != -1) {
      EXPECT_EQ(write(writable, "x", 1), -1);
      EXPECT_EQ(errno, EPERM);
      close(writable);
    }
  }
  EXPECT_EQ(test_support::bytes_at(opened.file_fd(0)), "alpha");
  EXPECT_EQ(opened.file_data(0), "alpha");
}

TEST_F(OpenedSetTest, OpenFileGivesADescriptorOfItsOwnAtOffsetZero) {
  const ostrel_wifi::ConfigSet opened = open_set();
  ASSERT_TRUE(opened);
  // Two requests for one name must give two independent open file descriptions. Copies made with
  // dup() would have different numbers but share one offset, and the reads below would show it.
  const int first = opened.open_file("sub/b.bin");
  const int second = opened.open_file("sub/b.bin");
  ASSERT_NE(first, -1);
  ASSERT_NE(second, -1);
  EXPECT_NE(first, opened.file_fd(1));
  EXPECT_NE(fcntl(first, F_GETFD) & FD_CLOEXEC, 0);
  EXPECT_EQ(fcntl(first, F_GETFL) & O_ACCMODE, O_RDONLY);
  char two[2];
  // Moves the first descriptor to offset 2. Had the second shared it, the next read would give 2
  // bytes (ta) instead of 4.
  ASSERT_EQ(read(first, two, 2), 2);
  // Offsets of their own: the second, and the set's, are still at 0.
  char all[8] = {};
  EXPECT_EQ(read(second, all, sizeof all), 4);
  EXPECT_EQ(std::string(all, 4), "beta");
  EXPECT_EQ(lseek(opened.file_fd(1), 0, SEEK_CUR), 0);
  close(first);
  close(second);

  // Names are matched whole against the list: sub/ is only the start of a listed name, and the
  // empty string is a name like any other that is not listed. A null name is a bad argument, hence
  // EINVAL.
  const struct {
    const char* name;
    int error;
  } refused[] = {{"c.bin", ENOENT}, {"sub/", ENOENT}, {"", ENOENT}, {nullptr, EINVAL}};
  for (const auto& r : refused) {
    // The trace needs text, and a null name has none to print.
    SCOPED_TRACE(r.name == nullptr ? "null" : r.name);
    errno = 0;
    EXPECT_EQ(opened.open_file(r.name), -1);
    EXPECT_EQ(errno, r.error);
  }
}

TEST_F(OpenedSetTest, TheFirstOfTwoEntriesOfOneNameIsOpened) {
  // The same name twice with the same contents is accepted, and both entries keep their place in
  // the list.
  const std::string bytes =
      set_.write_info(5, {set_.add_file("a.bin", "alpha"), set_.add_file("a.bin", "alpha")});
  set_.write_signatures({signature_by(trusted_key(), bytes)});
  const ostrel_wifi::ConfigSet opened = open_set();
  ASSERT_TRUE(opened);
  ASSERT_EQ(opened.file_count(), 2u);
  // The bytes of the two entries are equal, so reading cannot tell which was opened; the inode
  // number can. It also shows that open_file() reopens the memory file of entry 0 and does not
  // make another copy.
  struct stat by_name, first;
  const int fd = opened.open_file("a.bin");
  ASSERT_EQ(fstat(fd, &by_name), 0);
  ASSERT_EQ(fstat(opened.file_fd(0), &first), 0);
  EXPECT_EQ(by_name.st_ino, first.st_ino);
  close(fd);
}

TEST_F(OpenedSetTest, TheMemoryFilesHoldTheSetsBytesAndNothingMore) {
  // 3 files of 100 KiB, one of 1 byte: the listed files' memory file takes
  // their sizes together in whole pages.
  const std::string big(100 << 10, 'x');
  const std::string bytes = set_.write_info(5, {set_.add_file("1", big), set_.add_file("2", big),
                                                set_.add_file("3", big), set_.add_file("4", "y")});
  set_.write_signatures({signature_by(trusted_key(), bytes)});
  const ostrel_wifi::ConfigSet opened = open_set();
  ASSERT_TRUE(opened);
  const long page = sysconf(_SC_PAGESIZE);
  // 3 * 102,400 + 1 = 307,201 bytes. The three large files end partway through no page of 4 KiB
  // (75 pages exactly), so the last byte alone costs one more page.
  const long long size = 3 * (100 << 10) + 1;
  struct stat st;
  ASSERT_EQ(fstat(opened.files_fd(), &st), 0);
  EXPECT_EQ(st.st_size, size);
  // st_blocks counts units of 512 bytes. With pages of 4 KiB the size rounds up to 76 pages =
  // 311,296 bytes, which is 608 units; a second copy or spare room kept in the file would show as
  // more.
  EXPECT_EQ(st.st_blocks * 512, (size + page - 1) / page * page);
}

// 4,096 files of 1 KiB, the most a set may list, with their digests made
// here (a sha1sum per file would take long).
void write_large_set(SignedSet* set) {
  std::vector<test_support::SignedEntry> entries;
  for (int i = 0; i < 4096; ++i) {
    std::string content(1024, '\0');
    // The bytes depend on the file's number, so neighbours differ and a range off by one file is
    // noticed. The pattern repeats after 256 files, as only the low byte is kept.
    for (size_t j = 0; j < content.size(); ++j) content[j] = static_cast<char>(j * 7 + i);
    const std::string name = "wlan/f" + std::to_string(i);
    write_file(set->dir() + name, content);
    unsigned char sha1[SHA_DIGEST_LENGTH], sha256[SHA256_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(content.data()), content.size(), sha1);
    SHA256(reinterpret_cast<const unsigned char*>(content.data()), content.size(), sha256);
    entries.push_back(
        {name, hex_string(sha1, sizeof sha1), hex_string(sha256, sizeof sha256), content.size()});
  }
  // write_info() runs first and returns the encoding it wrote, and the signature is made over
  // exactly those bytes.
  set->write_signatures({signature_by(trusted_key(), set->write_info(5, entries))});
}

TEST_F(OpenedSetTest, ASetOfTheMostFilesOpensUnderALimitOf64DescriptorsAndHoldsAHandful) {
  write_large_set(&set_);
  struct rlimit limit;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  struct rlimit low = limit;
  // Only the soft limit goes down; the hard one stays, so the process may raise the soft limit
  // again afterwards. An open that kept one descriptor for each of the 4,096 files would run out
  // early.
  low.rlim_cur = 64;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  const int before = test_support::open_descriptor_count();
  ostrel_wifi::ConfigSet opened = open_set();
  // Counted while the set is open, as the difference from the count just before, so descriptors
  // the test program holds anyway do not matter.
  const int held = test_support::open_descriptor_count() - before;
  // Put back before the open's result is looked at: a failed ASSERT leaves the test at once, and
  // the low limit would stay for the rest of the process.
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
  ASSERT_TRUE(opened);
  ASSERT_EQ(opened.file_count(), 4096u);
  // The listed files' memory file, the config-info file's, the signature
  // file's.
  EXPECT_EQ(held, 3);
  printf("a set of %zu files of 1 KiB opened under a limit of 64 descriptors: it holds %d\n",
         opened.file_count(), held);
  for (size_t i = 0; i < opened.file_count(); ++i) {
    // Compared through the mapping and not through file_fd(), which would make and keep a
    // descriptor for each of the 4,096 files.
    if (opened.file_data(i) != read_file(set_.dir() + opened.file_name(i))) {
      ADD_FAILURE() << "other bytes for " << opened.file_name(i);
      // One wrong range usually shifts those after it, so the first difference is reported and the
      // rest are not.
      break;
    }
  }
  // Assigning an empty ConfigSet closes the old one, which must give back all the descriptors it
  // held.
  opened = ostrel_wifi::ConfigSet();
  EXPECT_EQ(test_support::open_descriptor_count(), before);
}

// A set refused before any of its files is read: the authenticity check
// still tells of every entry, none of them checked; the integrity check
// tells of none, as it always has.
TEST_F(OpenedSetTest, ASetRefusedBeforeItsFilesAreReadTellsOfThemAsItsCheckDoes) {
  using ostrel_wifi::FileVerdict;
  for (const bool keys : {true, false}) {
    SCOPED_TRACE(keys ? "authenticity" : "integrity");
    ostrel_wifi::SetRules rules;
    // The keys directory chooses the check: left unset, the rules ask for the integrity check and
    // no signature is looked for.
    if (keys) rules.keys_dir = set_.keys_dir();
    // One above the stored version 5, so the set is refused as a rollback. The floor holds without
    // keys too, though the C function for unsigned sets has no argument for it.
    rules.min_version = 6;
    std::vector<FileVerdict> verdicts;
    ostrel_wifi::CheckReport report;
    EXPECT_FALSE(ostrel_wifi::open_config_set(
        set_.dir(), rules,
        [&](const ConfigFile&, const std::string&, FileVerdict verdict) {
          verdicts.push_back(verdict);
        },
        &report));
    EXPECT_EQ(report.reason, OSTREL_WIFI_CHECK_ROLLBACK);
    EXPECT_EQ(report.file_index, SIZE_MAX);
    // Two entries are listed, so the authenticity check makes two calls with kNotChecked and the
    // integrity check makes none.
    const std::vector<FileVerdict> told =
        keys ? std::vector<FileVerdict>(2, FileVerdict::kNotChecked) : std::vector<FileVerdict>();
    EXPECT_EQ(verdicts, told);
  }
}

TEST_F(OpenedSetTest, ANullSetAnswersNothing) {
  // Each accessor gives its usual failure value for a null handle, so a caller that did not check
  // its open gets no version, a count of 0 and no descriptor.
  EXPECT_EQ(ostrel_wifi_config_set_version(nullptr), kNoConfigVersion);
  EXPECT_EQ(ostrel_wifi_config_set_file_count(nullptr), 0u);
  EXPECT_EQ(ostrel_wifi_config_set_file_name(nullptr, 0), nullptr);
  EXPECT_EQ(ostrel_wifi_config_set_file_fd(nullptr, 0), -1);
  EXPECT_EQ(ostrel_wifi_config_set_config_info_fd(nullptr), -1);
  EXPECT_EQ(ostrel_wifi_config_set_signature_fd(nullptr), -1);
  EXPECT_EQ(ostrel_wifi_config_set_files_fd(nullptr), -1);
  size_t offset = 0, size = 0;
  EXPECT_FALSE(ostrel_wifi_config_set_file_range(nullptr, 0, &offset, &size));
  EXPECT_EQ(ostrel_wifi_config_set_file_data(nullptr, 0, &size), nullptr);
  // The size output may be null as well, even together with a null set.
  EXPECT_EQ(ostrel_wifi_config_set_file_data(nullptr, 0, nullptr), nullptr);
  errno = 0;
  EXPECT_EQ(ostrel_wifi_config_set_open_file(nullptr, "a.bin"), -1);
  EXPECT_EQ(errno, EINVAL);
  // Closing null does nothing, so a cleanup path need not ask whether the open succeeded.
  close_ostrel_wifi_config_set(nullptr);
}

// ---- Arguments ----------------------------------------------------------

TEST_F(OpenedSetTest, NullOrEmptyArgumentsAreRefusedWithALine) {
  const std::string dir = set_.dir(), keys = set_.keys_dir();
  const struct {
    const char* what;
    std::function<ostrel_wifi_config_set*(ostrel_wifi_check_failure*)> open;
    std::string line;
  } cases[] = {
      {"no directory",
       [&](ostrel_wifi_check_failure* f) {
         return open_ostrel_vendor_wifi_config_set(nullptr, keys.c_str(), 0, f);
       },
       "authenticity check: no directory given."},
      {"no keys directory: the signature cannot be skipped",
       [&](ostrel_wifi_check_failure* f) {
         // A null keys directory is an error and does not fall back to an unsigned open; that
         // takes the other function, called on purpose.
         return open_ostrel_vendor_wifi_config_set(dir.c_str(), nullptr, 0, f);
       },
       "authenticity check: no keys directory given."},
      {"an empty keys directory",
       [&](ostrel_wifi_check_failure* f) {
         // An empty name fails the rule of the final slash, and as the line prints the name as it
         // is, two spaces stand next to each other in it.
         return open_ostrel_vendor_wifi_config_set(dir.c_str(), "", 0, f);
       },
       "authenticity check: keys directory  does not end in /."},
      {"a directory without its /",
       [&](ostrel_wifi_check_failure* f) {
         const std::string cut = dir.substr(0, dir.size() - 1);
         // The string cut lives until the call has returned, so its pointer stays valid for the
         // open.
         return open_ostrel_vendor_wifi_config_set(cut.c_str(), keys.c_str(), 0, f);
       },
       "authenticity check: directory " + dir.substr(0, dir.size() - 1) + " does not end in /."},
      {"no directory, unsigned",
       [&](ostrel_wifi_check_failure* f) {
         return open_ostrel_vendor_wifi_config_set_unsigned(nullptr, f);
       },
       "integrity check: no directory given."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LogCapture log;
    // Neither start value is an expected one, so both fields must have been filled in even though
    // nothing was read.
    ostrel_wifi_check_failure failure = {-1, 0};
    EXPECT_EQ(c.open(&failure), nullptr);
    EXPECT_EQ(failure.reason, OSTREL_WIFI_CHECK_BAD_ARGUMENT);
    EXPECT_EQ(failure.file_index, SIZE_MAX);
    EXPECT_EQ(log.lines(), Lines{error_line(c.line)});
    // Without a failure to fill, the same answer.
    EXPECT_EQ(c.open(nullptr), nullptr);
  }
}

// ---- The integrity check ------------------------------------------------

class UnsignedSetTest : public DescriptorCheckedTest {
 protected:
  void SetUp() override {
    write_file(dir_ / "a.bin", "alpha");
    write_file(dir_ / "b/c.bin", "gamma");
    DescriptorCheckedTest::SetUp();
  }
  // Writes only the config-info file, with version 7 and the given names and checksums. The files
  // themselves are left alone, so a case can list a wrong checksum or a file that does not exist.
  void write_set(const std::vector<std::pair<std::string, std::string>>& listed) {
    std::vector<test_support::Entry> entries;
    for (const auto& [name, checksum] : listed) entries.push_back({name, checksum});
    write_file(dir_ / kConfigInfoFileName, encode_config_info(7, entries));
  }
  TempDir dir_;
};

TEST_F(UnsignedSetTest, OpensWithTheIntegrityCheckAndItsLines) {
  const std::string a = sha1sum_of(dir_ / "a.bin"), gamma = sha1sum_of(dir_ / "b/c.bin");
  // Forty digits, the length of a SHA-1 in hex, so the entry is well formed and fails by
  // comparison.
  const std::string bad(40, '0');
  const struct {
    const char* what;
    // Run inside the loop, after the config-info file of the case before has been removed; a case
    // that arranges nothing therefore has none.
    std::function<void()> arrange;
    int reason;
    // The place in the list of the file at fault, or SIZE_MAX when the failure is not about one
    // listed file.
    size_t file_index;
  } cases[] = {
      {"intact",
       [&] {
         write_set({{"a.bin", a}, {"b/c.bin", gamma}});
       },
       OSTREL_WIFI_CHECK_OK, SIZE_MAX},
      {"no config-info file", [] {}, OSTREL_WIFI_CHECK_CONFIG_INFO_UNREADABLE, SIZE_MAX},
      {"a config-info file that does not parse",
       [&] { write_file(dir_ / kConfigInfoFileName, "\xff\xff"); },
       OSTREL_WIFI_CHECK_CONFIG_INFO_INVALID, SIZE_MAX},
      {"one that lists nothing", [&] { write_set({}); }, OSTREL_WIFI_CHECK_CONFIG_INFO_INVALID,
       SIZE_MAX},
      {"the second file differs",
       [&] {
         write_set({{"a.bin", a}, {"b/c.bin", bad}});
       },
       OSTREL_WIFI_CHECK_FILE_MISMATCH, 1},
      {"the first is missing",
       [&] {
         write_set({{"gone.bin", a}, {"b/c.bin", gamma}});
       },
       OSTREL_WIFI_CHECK_FILE_UNREADABLE, 0},
      {"a .. name",
       [&] {
         // The path leads to a.bin, which is intact and has the right checksum, so the refusal can
         // only be for the .. in the name.
         write_set({{"a.bin", a}, {"b/../a.bin", a}});
       },
       OSTREL_WIFI_CHECK_FILE_REFUSED, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The result is ignored, since in the first round there is nothing to remove.
    unlink((dir_ / kConfigInfoFileName).c_str());
    c.arrange();
    Lines expected;
    {
      LogCapture log;
      // The check without an opened set supplies the expected lines, so the open is held to the
      // same log, line for line, and the two cannot drift apart.
      EXPECT_EQ(verify_ostrel_vendor_wifi_config_integrity(dir_.path().c_str()),
                c.reason == OSTREL_WIFI_CHECK_OK);
      expected = log.lines();
    }
    LogCapture log;
    ostrel_wifi_check_failure failure = {-1, 0};
    const ostrel_wifi::ConfigSet opened(
        open_ostrel_vendor_wifi_config_set_unsigned(dir_.path().c_str(), &failure));
    EXPECT_EQ(log.lines(), expected);
    EXPECT_EQ(failure.reason, c.reason);
    EXPECT_EQ(failure.file_index, c.file_index);
    EXPECT_EQ(static_cast<bool>(opened), c.reason == OSTREL_WIFI_CHECK_OK);
    if (opened) {
      EXPECT_EQ(opened.version(), 7u);
      // No signature was checked, so the set holds none and has no descriptor to give for it.
      EXPECT_EQ(opened.signature_fd(), -1);
      EXPECT_EQ(test_support::bytes_at(opened.file_fd(1)), "gamma");
      EXPECT_EQ(opened.file_data(0), "alpha");
      EXPECT_EQ(opened.file_data(1), "gamma");
      // Laid out as in a signed set: the listed files in list order with nothing between them.
      EXPECT_EQ(test_support::bytes_at(opened.files_fd()), "alphagamma");
      EXPECT_EQ(test_support::bytes_at(opened.config_info_fd()),
                read_file(dir_ / kConfigInfoFileName));
    }
  }
}

TEST_F(UnsignedSetTest, AListedFileThatCannotBeOpenedForWantOfADescriptorIsSaidSo) {
  const std::string a = sha1sum_of(dir_ / "a.bin");
  write_set({{"a.bin", a}});
  // The descriptors are numbered lowest first: with a limit at the third
  // free number, the set's directory and its memory file can be had, the
  // listed file's open cannot (the config-info file's, closed before the
  // memory file is made, takes the second number too).
  int free_numbers[3];
  // All three are held at once and closed only afterwards. Closing each in turn would give the
  // same number three times.
  for (int& fd : free_numbers) fd = dup(0);
  for (const int fd : free_numbers) close(fd);
  struct rlimit limit;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  struct rlimit low = limit;
  // The limit is one above the highest number allowed. If 5, 6 and 7 are free, it becomes 7: the
  // directory takes 5, the config-info file takes 6 and gives it back, the memory file takes 6,
  // and the listed file would need 7.
  low.rlim_cur = static_cast<rlim_t>(free_numbers[2]);
  LogCapture log;
  ostrel_wifi_check_failure failure;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  ostrel_wifi_config_set* opened =
      open_ostrel_vendor_wifi_config_set_unsigned(dir_.path().c_str(), &failure);
  // Raised again before any check, as the checks may need descriptors and a failed ASSERT would
  // leave the limit low.
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
  EXPECT_EQ(opened, nullptr);
  close_ostrel_wifi_config_set(opened);
  EXPECT_EQ(failure.reason, OSTREL_WIFI_CHECK_NO_DESCRIPTOR);
  // Here the failure does belong to a listed file, the one being opened, unlike a memory file that
  // cannot be made, which gives SIZE_MAX.
  EXPECT_EQ(failure.file_index, 0u);
  const std::string path = dir_ / "a.bin";
  // The lines name the file but not the cause; that a descriptor was wanting is told by the reason
  // alone.
  EXPECT_EQ(log.lines(), (Lines{error_line("read error for file: " + path),
                                error_line("failed to get sha1checksum for " + path),
                                error_line("integrity check failure for file: " + path +
                                           ", expected checksum is: " + a)}));
}

// ---- The bound on what an opened set keeps --------------------------------

// Two sparse files, the first just over half the bound, the second what
// takes the set to exactly kMaxConfigSetSize or one byte past it: a set of
// exactly the bound opens, whole; one byte more is refused at the second
// file (a signed set's by its recorded sizes, before any file is opened; an
// unsigned one's as the second file is opened, unread).
struct TwoFiles {
  std::string first, second;
  size_t first_size, second_size;
};

// Makes both files in dir, which must end in a slash, since the names are simply appended. The
// total must be larger than the first file's size, or the subtraction would wrap.
TwoFiles two_sparse_files(const std::string& dir, size_t total) {
  // Neither file reaches the bound alone. With a bound of 100 the first would have 51 bytes and
  // the second 49 or 50, so only a check of the running sum can refuse the set.
  TwoFiles files = {dir + "first.bin", dir + "second.bin", kMaxConfigSetSize / 2 + 1, 0};
  files.second_size = total - files.first_size;
  write_file(files.first, "");
  write_file(files.second, "");
  // Extending an empty file with truncate() leaves a hole that reads as zeros, so the large sizes
  // take next to no disk space.
  EXPECT_EQ(truncate(files.first.c_str(), static_cast<off_t>(files.first_size)), 0);
  EXPECT_EQ(truncate(files.second.c_str(), static_cast<off_t>(files.second_size)), 0);
  return files;
}

// A failed ASSERT here returns from this helper only, and the calling test goes on. Sizes stand
// for the contents, which are zeros throughout.
void expect_holds(const ostrel_wifi::ConfigSet& opened, const TwoFiles& files) {
  ASSERT_TRUE(opened);
  ASSERT_EQ(opened.file_count(), 2u);
  struct stat st;
  ASSERT_EQ(fstat(opened.file_fd(0), &st), 0);
  EXPECT_EQ(static_cast<size_t>(st.st_size), files.first_size);
  ASSERT_EQ(fstat(opened.file_fd(1), &st), 0);
  EXPECT_EQ(static_cast<size_t>(st.st_size), files.second_size);
}

TEST_F(OpenedSetTest, ASignedSetOfExactlyTheBoundOpensAndOneByteMoreIsRefused) {
  for (const size_t total : {kMaxConfigSetSize, kMaxConfigSetSize + 1}) {
    SCOPED_TRACE(total);
    const TwoFiles files = two_sparse_files(set_.dir(), total);
    // The sizes are part of what is signed, which is why the total can be judged from the list
    // alone.
    const std::vector<test_support::SignedEntry> entries = {
        {"first.bin", sha1sum_of(files.first), test_support::sha256sum_of(files.first),
         files.first_size},
        {"second.bin", sha1sum_of(files.second), test_support::sha256sum_of(files.second),
         files.second_size}};
    const std::string bytes = set_.write_info(5, entries);
    set_.write_signatures({signature_by(trusted_key(), bytes)});

    // The check alone keeps nothing: its bound is kMaxStreamedSetSize.
    EXPECT_TRUE(verify_ostrel_vendor_wifi_config_authenticity(set_.dir().c_str(),
                                                              set_.keys_dir().c_str(), 0));
    // Opened after the check above, whose own checksum lines would otherwise be counted with those
    // of the open.
    LogCapture log;
    ostrel_wifi_check_failure failure = {-1, 0};
    const ostrel_wifi::ConfigSet opened(open_ostrel_vendor_wifi_config_set(
        set_.dir().c_str(), set_.keys_dir().c_str(), 0, &failure));
    if (total == kMaxConfigSetSize) {
      EXPECT_EQ(failure.reason, OSTREL_WIFI_CHECK_OK);
      expect_holds(opened, files);
      EXPECT_EQ(log.lines(), (Lines{test_support::digests_line(files.first),
                                    test_support::digests_line(files.second)}));
      continue;
    }
    EXPECT_FALSE(opened);
    EXPECT_EQ(failure.reason, OSTREL_WIFI_CHECK_TOO_LARGE);
    EXPECT_EQ(failure.file_index, 1u);
    // The refusal is the only line: no checksum line precedes it, since not even the first file
    // was read.
    EXPECT_EQ(log.lines(),
              (Lines{error_line("authenticity check: config set in " + set_.dir() +
                                " holds more than " + std::to_string(kMaxConfigSetSize) +
                                " bytes: " + files.second + " refused.")}));
  }
}

TEST_F(OpenedSetTest, AnUnsignedSetOfExactlyTheBoundOpensAndOneByteMoreIsRefused) {
  for (const size_t total : {kMaxConfigSetSize, kMaxConfigSetSize + 1}) {
    SCOPED_TRACE(total);
    // Each pass gets a directory of its own, as an unsigned set needs nothing from the signed
    // fixture.
    const TempDir dir;
    const TwoFiles files = two_sparse_files(dir.path(), total);
    const std::string first_sha1 = sha1sum_of(files.first), second_sha1 = sha1sum_of(files.second);
    write_file(dir / kConfigInfoFileName,
               encode_config_info(7, {{"first.bin", first_sha1}, {"second.bin", second_sha1}}));
    LogCapture log;
    ostrel_wifi_check_failure failure = {-1, 0};
    const ostrel_wifi::ConfigSet opened(
        open_ostrel_vendor_wifi_config_set_unsigned(dir.path().c_str(), &failure));
    // Expected in both passes: an unsigned list records no sizes, so the first file is read and
    // its checksum logged before the second one's size is known.
    const Lines first_checked = {
        test_support::debug_line("The checksum of file: " + files.first + " is " + first_sha1)};
    if (total == kMaxConfigSetSize) {
      EXPECT_EQ(failure.reason, OSTREL_WIFI_CHECK_OK);
      expect_holds(opened, files);
      EXPECT_EQ(log.lines(), (Lines{first_checked[0], test_support::debug_line(
                                                          "The checksum of file: " + files.second +
                                                          " is " + second_sha1)}));
      continue;
    }
    EXPECT_FALSE(opened);
    // The reason stays TOO_LARGE although the last line logged is the general one for a file that
    // failed the integrity check.
    EXPECT_EQ(failure.reason, OSTREL_WIFI_CHECK_TOO_LARGE);
    EXPECT_EQ(failure.file_index, 1u);
    EXPECT_EQ(log.lines(),
              (Lines{first_checked[0],
                     error_line("integrity check: config set in " + dir.path() +
                                " holds more than " + std::to_string(kMaxConfigSetSize) +
                                " bytes: " + files.second + " refused."),
                     error_line("integrity check failure for file: " + files.second +
                                ", expected checksum is: " + second_sha1)}));
  }
}

}  // namespace
