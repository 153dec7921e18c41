/*
 * Wi-Fi firmware configuration: which config version is present, and
 * whether the config files delivered by an over-the-air (OTA) update are
 * intact and authentic.
 *
 * The configuration is described by a config-info file,
 * "ostrel_wifi_firmware_config_info.pb", the binary encoding of one
 * FirmwareConfigInfo message. The default copy lives in "/vendor/firmware/";
 * an OTA update places a newer copy, and the files it lists, in
 * "/data/vendor/firmware/wifi/".
 *
 * Rules that hold for every entry point:
 *
 *  - Stateless. The library keeps no state: nothing is cached and nothing
 *    needs setting up, and every call reads storage afresh and releases
 *    everything before it returns (an opened config set, which the caller
 *    closes, excepted). The device keeps its state: the floor record (see
 *    "Floor record"), which the device's own checks read and only a commit
 *    writes.
 *  - One read, one answer. A check of a config set opens the set's
 *    directory once, at its start, and reads the config-info file, the
 *    signature file and every listed file exactly once, relative to it:
 *    a set renamed into place during a check cannot mix its files with
 *    the old set's. A device should open the set it uses
 *    (open_ostrel_ota_updated_wifi_config_set) rather than check it and
 *    then read its files by path.
 *  - Thread-safe. Any entry point may be called from any thread, also
 *    concurrently. No thread is started.
 *  - Ownership. Arguments are only read, never kept. Results are values
 *    owned by the caller.
 *  - Failure is a value: an empty std::optional, false, or kNoConfigVersion.
 *    No exception leaves the library. The cause of a failure has already
 *    been logged, under the tag "WiFiFirmwareConfigLib", at error priority
 *    (6); each computed checksum is logged at debug priority (3). The C++
 *    entry points that fill a report (CheckReport, InstallReport) put the
 *    failure's line in the report's message instead, so that the caller
 *    shows it or drops it; without a report (null), it is logged. Their
 *    other lines are logged as ever: checksums, warnings, and the lines of
 *    the steps before the failure that say more of it (the loader's line
 *    of a default copy that cannot be read, the integrity check's own
 *    lines of a file it cannot read, the failing line of the check that an
 *    install, a commit or a revert runs on the set it puts in place). The log
 *    is standard error unless the program sets a sink of its own (see
 *    "Log sink" below; ostrel_wifi_syslog_sink sends the lines to the
 *    system log). docs/log-lines.md lists every line the library can write,
 *    at its priority, and when it is written.
 *  - Out of memory: a call that cannot allocate returns its failure value
 *    after the lines it wrote until then and one error line
 *    "<entry point> failed: <what>.", for example
 *    "get_config_version failed: std::bad_alloc." (in the report's message
 *    where a C++ entry point was given a report); never a wrong answer.
 *  - Own bindings: the entry points never call one another through their
 *    exported names, so a host program that defines a function of the same
 *    name changes nothing inside the library.
 *  - Only regular files are read, and no open waits: a FIFO, a socket or a
 *    device in place of a file is refused at once as unreadable.
 *  - Paths are byte strings, joined as "%s%s": directory then name, each
 *    up to its first NUL byte, with no separator added. The built-in
 *    directories end in "/"; a caller's directory is used as given.
 *
 * The C face below compiles as plain C99 (it needs <stdbool.h> and
 * <stdint.h>). The C++ face, behind __cplusplus, adds the entry points
 * that take and return strings and messages, and needs C++17
 * (std::optional, inline constants).
 */
#ifndef OSTREL_WIFI_FIRMWARE_CONFIG_H_
#define OSTREL_WIFI_FIRMWARE_CONFIG_H_

#if defined(__cplusplus) && __cplusplus < 201703L
/* clang-format off */
#error "ostrel_wifi_firmware_config.h: C++ callers need C++17 or later (-std=c++17); the C face also compiles as C99"
/* clang-format on */
#endif

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#if defined(OSTREL_WIFI_BUILDING_LIBRARY)
#define OSTREL_WIFI_EXPORT __attribute__((visibility("default")))
#else
#define OSTREL_WIFI_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The config version meaning "no version available": all 32 bits set.
 * A file that stores this value cannot be told apart from one without a
 * version. OSTREL_WIFI_NO_CONFIG_VERSION is the same, for C constant
 * expressions. */
#define OSTREL_WIFI_NO_CONFIG_VERSION UINT32_C(0xFFFFFFFF)
static const uint32_t kNoConfigVersion = OSTREL_WIFI_NO_CONFIG_VERSION;

/* The largest config-info file that is read, in bytes (4 MiB; real ones
 * are a few KiB). A larger one is refused before it is read, as a read
 * error with errno EFBIG, so a huge file cannot make the library allocate
 * as much. The files that a config-info file lists are streamed, never
 * held whole, and bounded together by kMaxStreamedSetSize (by
 * kMaxConfigSetSize for an opened set). */
static const size_t kMaxConfigInfoFileSize = 4194304; /* 4 << 20 */

/* The most entries a config-info file may list. A file that lists more is
 * refused before it is parsed, with the line of a file that is too large
 * (EFBIG): an encoding within kMaxConfigInfoFileSize can otherwise list two
 * million empty entries, and cost forty times its size to parse. Entries
 * are counted as protobuf's parser reads tags (the low 32 bits of a varint
 * of up to 5 bytes), so that no encoding of a tag lists more unseen. Real
 * sets list a few dozen. */
static const size_t kMaxConfigFileEntries = 4096;

/* The largest signature file and key file that are read, in bytes (64 KiB
 * each: a signature takes 76 bytes encoded, a PEM public key a few hundred).
 * Larger ones are refused as read errors with errno EFBIG. */
static const size_t kMaxSignatureFileSize = 65536;
static const size_t kMaxKeyFileSize = 65536;

/* The largest policy file of a trusted-keys directory that is read, in
 * bytes (4 KiB: it holds two settings and comments). A larger one is a
 * policy file that cannot be read (EFBIG), which fails the check. */
static const size_t kMaxPolicyFileSize = 4096;

/* The largest floor record that is read, in bytes (4 KiB: a record takes
 * about 140). A larger one is a record that cannot be read (EFBIG). See
 * "Floor record" below. */
static const size_t kMaxFloorRecordFileSize = 4096;

/* The most bytes that the listed files of one opened config set may hold
 * together (64 MiB): an opened set keeps a copy of every file in memory.
 * See open_ostrel_vendor_wifi_config_set. */
static const size_t kMaxConfigSetSize = 67108864; /* 64 << 20 */

/* The most bytes that the listed files of one set may hold together for a
 * check that streams them (1 GiB): the integrity checks
 * (verify_ostrel_ota_updated_wifi_config_integrity,
 * verify_ostrel_vendor_wifi_config_integrity, verify_config_set_integrity)
 * and the authenticity checks. Each file is charged as it is opened (its
 * size then; a signed set's recorded sizes before any is opened) and read
 * for no more than the bound leaves, so that a huge or sparse file cannot
 * keep a check hashing for minutes: past the bound the check fails after
 * "<check> check: config set in <dir> holds more than 1073741824 bytes:
 * <path> refused.", naming the file that takes the set past it. Real sets
 * hold a few MiB. */
static const size_t kMaxStreamedSetSize = 1073741824; /* 1 << 30 */

/* ---- Config version ---------------------------------------------------- */

/* The config version of the default copy,
 * "/vendor/firmware/ostrel_wifi_firmware_config_info.pb".
 * Returns kNoConfigVersion when the file cannot be read or parsed (one
 * error line names the path and the error) or carries no version (no
 * line). Never falls back to the OTA copy. */
OSTREL_WIFI_EXPORT uint32_t get_ostrel_default_vendor_wifi_config_version(void);

/* The config version of the OTA copy,
 * "/data/vendor/firmware/wifi/ostrel_wifi_firmware_config_info.pb".
 * Failure as for the default copy; never falls back to it. */
OSTREL_WIFI_EXPORT uint32_t get_ostrel_ota_updated_wifi_config_version(void);

/* The config version of the copy in dir: dir followed directly by
 * "ostrel_wifi_firmware_config_info.pb", so dir should end in "/"
 * ("/vendor/firmware" would name "/vendor/firmwareostrel_wifi_...").
 * An empty dir names the file in the working directory. Failure as above;
 * a null dir returns kNoConfigVersion after the error line
 * "wifi firmware config version: no directory given.". */
OSTREL_WIFI_EXPORT uint32_t get_ostrel_vendor_wifi_config_version(const char* dir);

/* ---- Integrity --------------------------------------------------------- */

/* Whether the OTA copy is intact: true exactly when
 * "/data/vendor/firmware/wifi/ostrel_wifi_firmware_config_info.pb" loads,
 * lists at least one file, and the SHA-1 of every listed file (read from
 * "/data/vendor/firmware/wifi/" followed by its file_name), in list order,
 * equals its recorded checksum text byte for byte. The integrity check's
 * rules in full (names, links, the bound kMaxStreamedSetSize, each
 * failure's reason) are written once, in docs/format.md ("The integrity
 * check").
 *
 * Logs one debug line with the SHA-1 of each file whose checksum was
 * computed. On failure it logs why, at error priority, and last, for the
 * file that ended the walk, "integrity check failure for file: <path>,
 * expected checksum is: <sha1>"; the lines are listed in docs/log-lines.md
 * ("Integrity check").
 *
 * Like every integrity entry point of the C face, it takes no floor: the
 * config version plays no part, and neither the default copy nor the floor
 * record is read. The device's own answer, floor included, is that of
 * open_ostrel_ota_updated_wifi_config_set. */
OSTREL_WIFI_EXPORT bool verify_ostrel_ota_updated_wifi_config_integrity(void);

/* The same check for the config-info file in dir, with every listed file
 * read from dir followed by its file_name; dir is joined verbatim, as for
 * get_ostrel_vendor_wifi_config_version. A null dir returns false after the
 * error line "integrity check: no directory given.". */
OSTREL_WIFI_EXPORT bool verify_ostrel_vendor_wifi_config_integrity(const char* dir);

/* ---- Authenticity ------------------------------------------------------ */

/* Whether the config set in dir is the one its vendor signed, and not older
 * than min_version: true exactly when it passes the authenticity check,
 * whose rules, step by step and in the order they are checked, are written
 * once, in docs/format.md ("The check, step by step"), here with keys_dir
 * as the trusted keys K (its "*.pem" files and its "policy") and
 * min_version as the only floor (neither the default copy nor the floor
 * record is read). In short: the config-info file, read once, parses,
 * lists a file and carries a version; signatures by as many distinct
 * trusted keys as the policy's threshold (1 without a policy) verify over
 * it; it names the policy's compatible where the policy names one; its
 * version is at least min_version; and every listed file, opened below dir
 * and never through a symbolic link, has its recorded size, SHA-256 and
 * SHA-1, no listed file being read before all the rest holds. dir and
 * keys_dir must end in "/": one that does not is refused, with a line.
 *
 * The first rule that fails ends the check with one error line, which
 * starts "authenticity check: " and names the file and what was wrong with
 * it; key files that cannot be used are skipped, each with a line of its
 * own, and the check goes on with the others. A directory that cannot be
 * reached is reported as the config-info file's read error. On success only
 * the lines of skipped key files and the debug lines (each file's digests)
 * are written. Every line, step by step, is in docs/log-lines.md
 * ("Authenticity check"). When memory runs out the line is "<entry point>
 * failed: std::bad_alloc." (verifying allocates nothing), and when
 * libsodium cannot start "<entry point> failed: libsodium cannot start.".
 * Nothing goes through OpenSSL's EVP interface, and its error queue is left
 * as it was. Verifying needs no random bytes, but sodium_init draws some:
 * the first check of a process starts libsodium after installing, for the
 * whole process, a random source that is libsodium's own (getrandom,
 * waiting for the kernel's entropy pool) for every draw but one, the
 * canary of libsodium's guarded allocations that sodium_init draws in that
 * start. That one is asked without waiting (GRND_NONBLOCK) and stays zero
 * when the pool is not ready yet, so that a check never blocks early in
 * boot: a weaker guard for a host's sodium_malloc, never a weaker key. A
 * host that uses libsodium itself, from any thread, also while the library
 * starts, gets the kernel's random bytes as before, waiting for the pool
 * when it draws before the pool is ready; a host that installs a random
 * source of its own (randombytes_set_implementation) does so after the
 * library's first check. */
OSTREL_WIFI_EXPORT bool verify_ostrel_vendor_wifi_config_authenticity(const char* dir,
                                                                      const char* keys_dir,
                                                                      uint32_t min_version);

/* The same check of the OTA copy, "/data/vendor/firmware/wifi/", with the
 * trusted keys of "/vendor/firmware/ostrel_wifi_firmware_config_keys/" and
 * as floor the device's: the default copy's config version and the floor
 * record's, "/data/vendor/firmware/.wifi.floor" (see "Floor record"),
 * where it binds; docs/format.md ("The floor") says when each sets one
 * and when it fails the check, which it does before anything of the set
 * is read. A default copy that does not exist is named by the loader's
 * line; one that cannot be read or parsed fails with the loader's line,
 * then "authenticity check: the floor cannot be read from <path>:
 * <strerror>."; a record that cannot be read with "authenticity check: the
 * floor record <record> cannot be read: <strerror>."; a record committed
 * under other keys sets no floor, after the warning line "authenticity
 * check: the floor record <record> was committed under other trusted keys:
 * it sets no floor.". Lines otherwise as above. */
OSTREL_WIFI_EXPORT bool verify_ostrel_ota_updated_wifi_config_authenticity(void);

/* ---- Opened config sets ------------------------------------------------ */

/* A config set checked once and kept: the bytes that the check hashed or
 * parsed, held in sealed memory files, so that nothing a writer of the
 * directory does afterwards changes what the caller uses. This is the call
 * a device should make:
 *
 *     ostrel_wifi_check_failure failure;
 *     ostrel_wifi_config_set* set = open_ostrel_ota_updated_wifi_config_set(&failure);
 *     if (set == NULL) return;  // failure.reason says why; the log, in words
 *     for (size_t i = 0; i < ostrel_wifi_config_set_file_count(set); ++i) {
 *       size_t size;
 *       const void* bytes = ostrel_wifi_config_set_file_data(set, i, &size);
 *       use(ostrel_wifi_config_set_file_name(set, i), bytes, size);
 *     }
 *     close_ostrel_wifi_config_set(set);
 *
 * rather than verifying and then opening the listed files by path, which
 * reads whatever lies there by then.
 *
 * Every file of the set (the config-info file, the signature file and each
 * listed file) is read once, relative to one descriptor of the set's
 * directory opened at the start, and copied in the same pass that hashes
 * it into a memory file (memfd_create, MFD_CLOEXEC | MFD_ALLOW_SEALING),
 * which is then sealed against every change (F_SEAL_WRITE, F_SEAL_SHRINK,
 * F_SEAL_GROW, F_SEAL_SEAL). An open set holds three memory files, whatever
 * its number of files: one with the bytes of every listed file, one after
 * the other in list order (sized once, before the first is read, where the
 * signed sizes give the total; grown as they are read by the integrity
 * check), mapped read-only into the process, and one each for the
 * config-info file and the signature file (none for an unsigned set). So it
 * holds three descriptors (two unsigned), and one more for each listed file
 * whose ostrel_wifi_config_set_file_fd is asked for; an open needs a few
 * more while it runs (the directory, the file being read, a key file). The
 * listed files' copies together hold at most kMaxConfigSetSize bytes: a file
 * whose size, as it is opened, would take the sum past that is refused
 * before it is copied, with the line "config set in <dir> holds more than
 * <kMaxConfigSetSize> bytes: <path> refused." (after "authenticity check: "
 * or "integrity check: ", as the check's other lines) and
 * OSTREL_WIFI_CHECK_TOO_LARGE. An open set costs the size of its files in
 * whole pages of shared memory (the memory files' blocks, st_blocks, and the
 * system's Shmem; no process's resident set unless it touches the mapping,
 * which shares those pages and copies nothing).
 *
 * A set is immutable: any number of threads may read one set at once. Its
 * descriptors and its mapping are owned by the set and valid until it is
 * closed; the descriptors are shared by every thread that reads the set,
 * so read them with pread(2) or mmap(2), never by moving their offset.
 * Every open returns null after its lines on any failure (a null argument,
 * memory running out, the process or the system out of descriptors, any
 * fault), and leaks no descriptor on any path. A memory file that cannot
 * be made, written or sealed fails the open with the line "cannot keep a
 * copy of <path>: <strerror>." or, for the listed files' memory file as a
 * whole, "cannot keep a copy of config set in <dir>: <strerror>." (each
 * after the check's prefix): OSTREL_WIFI_CHECK_NO_DESCRIPTOR for EMFILE
 * and ENFILE, OSTREL_WIFI_CHECK_NO_MEMORY otherwise (ENOMEM, ENOSPC). A
 * listed file or a config-info file that cannot be opened for want of a
 * descriptor is OSTREL_WIFI_CHECK_NO_DESCRIPTOR too, not unreadable. */
typedef struct ostrel_wifi_config_set ostrel_wifi_config_set;

/* Why an open failed, for C callers: reason is one of the constants below,
 * file_index the listed entry that failed, or SIZE_MAX when none did. */
typedef struct ostrel_wifi_check_failure {
  int reason;
  size_t file_index;
} ostrel_wifi_check_failure;

/* The reasons. Their values are stable; later ones are only ever added. */
/* clang-format off */
enum {
  OSTREL_WIFI_CHECK_OK = 0,
  OSTREL_WIFI_CHECK_BAD_ARGUMENT = 1,            /* a null or malformed argument */
  OSTREL_WIFI_CHECK_CONFIG_INFO_UNREADABLE = 2,  /* missing, unreadable, not a regular
                                                    file, or the directory cannot be
                                                    opened */
  OSTREL_WIFI_CHECK_CONFIG_INFO_INVALID = 3,     /* does not parse, lists nothing, or
                                                    carries no version where one is
                                                    needed */
  OSTREL_WIFI_CHECK_UNSIGNED = 4,                /* there is no signature file */
  OSTREL_WIFI_CHECK_SIGNATURE_INVALID = 5,       /* no trusted key, none verifies, the
                                                    keys directory or the signature file
                                                    cannot be read or is malformed */
  OSTREL_WIFI_CHECK_ROLLBACK = 6,                /* older than the floor */
  OSTREL_WIFI_CHECK_FILE_REFUSED = 7,            /* a listed name leaves the directory,
                                                    passes a symbolic link, or has no
                                                    SHA-256 recorded */
  OSTREL_WIFI_CHECK_FILE_UNREADABLE = 8,         /* a listed file cannot be opened or
                                                    read, or is not a regular file */
  OSTREL_WIFI_CHECK_FILE_MISMATCH = 9,           /* a listed file's digest differs */
  OSTREL_WIFI_CHECK_TOO_LARGE = 10,              /* the config-info file, or the set's
                                                    files together, exceed their bound */
  OSTREL_WIFI_CHECK_NO_MEMORY = 11,              /* memory ran out */
  OSTREL_WIFI_CHECK_FLOOR_UNREADABLE = 12,       /* the default copy or the floor
                                                    record, which set the floor, exist
                                                    but cannot be read */
  OSTREL_WIFI_CHECK_INCOMPATIBLE = 13,           /* the set names another compatible
                                                    than the policy, or none */
  OSTREL_WIFI_CHECK_SIZE_MISMATCH = 14,          /* a listed file's size is not
                                                    recorded, or differs from it */
  OSTREL_WIFI_CHECK_POLICY_INVALID = 15,         /* the keys directory's policy file
                                                    cannot be read, or holds a line
                                                    that is not a valid setting */
  OSTREL_WIFI_CHECK_THRESHOLD_NOT_MET = 16,      /* fewer distinct trusted keys than
                                                    the policy's threshold (above 1)
                                                    signed */
  OSTREL_WIFI_CHECK_NO_DESCRIPTOR = 17           /* the process or the system has no
                                                    descriptor left (EMFILE, ENFILE) */
};
/* clang-format on */

/* Why an install, a commit or a revert failed: a family of its own, from
 * 100, so that a number names one reason of the library whichever entry
 * point gave it. Their values are stable; later ones are only ever added. */
/* clang-format off */
enum {
  OSTREL_WIFI_INSTALL_OK = 0,
  OSTREL_WIFI_INSTALL_BAD_ARGUMENT = 100,       /* a null or malformed argument */
  OSTREL_WIFI_INSTALL_NO_MEMORY = 101,          /* memory ran out */
  OSTREL_WIFI_INSTALL_ROLLBACK = 102,           /* older than the floor or the
                                                   installed set */
  OSTREL_WIFI_INSTALL_NOT_A_CONFIG_SET = 103,   /* the target holds something that is
                                                   not a config set */
  OSTREL_WIFI_INSTALL_OVERLAP = 104,            /* source and target overlap */
  OSTREL_WIFI_INSTALL_BUSY = 105,               /* another install, commit or revert
                                                   is running */
  OSTREL_WIFI_INSTALL_NO_SPACE = 106,           /* the file system is full */
  OSTREL_WIFI_INSTALL_READ_ONLY = 107,          /* the file system is read-only */
  OSTREL_WIFI_INSTALL_CANNOT_SWITCH = 108,      /* the new set cannot be put in place */
  OSTREL_WIFI_INSTALL_CHECK_FAILED = 109,       /* the installed copy does not check */
  OSTREL_WIFI_INSTALL_IO_ERROR = 110,           /* any other failure of the storage */
  OSTREL_WIFI_INSTALL_FLOOR_UNREADABLE = 111,   /* the floor record exists but cannot
                                                   be read */
  OSTREL_WIFI_INSTALL_FLOOR_UNWRITABLE = 112,   /* the floor record cannot be written */
  OSTREL_WIFI_INSTALL_NO_PREVIOUS = 113,        /* no previous set to switch back to */
  OSTREL_WIFI_INSTALL_PREVIOUS_INVALID = 114    /* the previous set does not check */
};
/* clang-format on */

/* The stable name of a reason of either family, for logs and machine-
 * readable output: the lower-case tail of its constant, "rollback" for
 * OSTREL_WIFI_CHECK_ROLLBACK, and "install_" before that of the install
 * family's, "install_rollback" for OSTREL_WIFI_INSTALL_ROLLBACK ("ok" for
 * 0). A static string, never freed; NULL for a number that names no
 * reason. */
OSTREL_WIFI_EXPORT const char* ostrel_wifi_reason_name(int reason);

/* Opens the set in dir with exactly the check of
 * verify_ostrel_vendor_wifi_config_authenticity(dir, keys_dir, min_version),
 * and its lines; null where that check is false, a null keys_dir included
 * (there is no way to skip the signature). On success the set also holds
 * the signature file. */
OSTREL_WIFI_EXPORT ostrel_wifi_config_set* open_ostrel_vendor_wifi_config_set(
    const char* dir, const char* keys_dir, uint32_t min_version,
    ostrel_wifi_check_failure* failure);

/* Opens the set in dir with exactly the check of
 * verify_ostrel_vendor_wifi_config_integrity(dir) (SHA-1, 1024-byte reads),
 * and its lines, for sets that carry no signature; its signature
 * descriptor is -1. */
OSTREL_WIFI_EXPORT ostrel_wifi_config_set* open_ostrel_vendor_wifi_config_set_unsigned(
    const char* dir, ostrel_wifi_check_failure* failure);

/* The device's call: the OTA set in "/data/vendor/firmware/wifi/". Where
 * the trusted-keys directory "/vendor/firmware/ostrel_wifi_firmware_config_keys/"
 * exists, the authenticity check with those keys; where it does not exist
 * (ENOENT, and only then), the integrity check. Either way the set must
 * carry a config version no lower than the device's floor, that of the
 * default copy and of the floor record "/data/vendor/firmware/.wifi.floor"
 * where it binds (without keys: where it was committed without keys); the
 * rules of both checks and of the floor are in docs/format.md, and the
 * lines of a record that does not bind at
 * verify_ostrel_ota_updated_wifi_config_authenticity. Any other failure to
 * find out whether the keys directory exists fails with "authenticity
 * check: keys directory <dir> cannot be read: <strerror>."
 * (OSTREL_WIFI_CHECK_SIGNATURE_INVALID); any failure to read a default copy
 * that exists with "<check> check: the floor cannot be read from <path>:
 * <strerror>." (after the loader's line), and to read a floor record that
 * exists with "<check> check: the floor record <record> cannot be read:
 * <strerror>.", both OSTREL_WIFI_CHECK_FLOOR_UNREADABLE, where <check> is
 * "authenticity" or "integrity". A set below the floor is
 * OSTREL_WIFI_CHECK_ROLLBACK. */
OSTREL_WIFI_EXPORT ostrel_wifi_config_set* open_ostrel_ota_updated_wifi_config_set(
    ostrel_wifi_check_failure* failure);

/* open_ostrel_ota_updated_wifi_config_set() of a device image whose "/" is
 * the directory root (for a tool that checks an image before it is
 * flashed, or a device's updater that checks a tree it mounted): the
 * trusted keys, the default copy and the OTA set are those below root, and
 * nothing outside root is read. root itself is opened as given (links
 * among its components followed, "" naming the device itself as for the
 * call above); every directory below it is resolved as if root were "/"
 * (openat2 with RESOLVE_IN_ROOT): a symbolic link in the image, absolute
 * or with "..", leads to its target in the image, never out of it. On a
 * kernel without openat2 (ENOSYS), a symbolic link among those
 * directories is refused instead (ELOOP), as a read error of what lies
 * below it. The listed files are opened as the check of the set always
 * opens them (docs/format.md, "Names" and "The integrity check"), below
 * the set's directory; for the integrity check of an image, a link among
 * them is followed only while it stays below that directory. Lines name
 * the paths as root followed by the built-in directory
 * ("img/data/vendor/firmware/wifi/..."); they and the results are those of
 * the call above. A null root returns null after the line
 * "open_ostrel_ota_updated_wifi_config_set_in_root: no root given."
 * (OSTREL_WIFI_CHECK_BAD_ARGUMENT). */
OSTREL_WIFI_EXPORT ostrel_wifi_config_set* open_ostrel_ota_updated_wifi_config_set_in_root(
    const char* root, ostrel_wifi_check_failure* failure);

/* The set's config version (kNoConfigVersion for an unsigned set that
 * carries none), and how many entries it lists. */
OSTREL_WIFI_EXPORT uint32_t ostrel_wifi_config_set_version(const ostrel_wifi_config_set* set);
OSTREL_WIFI_EXPORT size_t ostrel_wifi_config_set_file_count(const ostrel_wifi_config_set* set);

/* The index-th listed name, as stored up to its first NUL byte; NULL for an
 * index out of range. Owned by the set. */
OSTREL_WIFI_EXPORT const char* ostrel_wifi_config_set_file_name(const ostrel_wifi_config_set* set,
                                                                size_t index);

/* The index-th listed file's checked bytes, without a copy: a read-only
 * pointer into the set's mapping of its memory file, valid until the set is
 * closed, and their number in *size (unless size is null). The first read
 * of each page costs a minor page fault, which maps the memory file's page
 * and copies nothing. NULL (and *size 0) for an index out of range; an
 * empty file's pointer is not null, and points to no bytes. The pages are
 * read-only: a write through the pointer is a fault (SIGSEGV). */
OSTREL_WIFI_EXPORT const void* ostrel_wifi_config_set_file_data(const ostrel_wifi_config_set* set,
                                                                size_t index, size_t* size);

/* For a caller that hands the set to another process: the set's one memory
 * file of every listed file's bytes, sealed and close-on-exec, owned by the
 * set (dup(2) it for a descriptor of one's own); -1 for a null set. Where a
 * listed file lies in it: ostrel_wifi_config_set_file_range. */
OSTREL_WIFI_EXPORT int ostrel_wifi_config_set_files_fd(const ostrel_wifi_config_set* set);

/* The offset and size of the index-th listed file's bytes in
 * ostrel_wifi_config_set_files_fd's memory file. False, leaving both as
 * they were, for an index out of range or a null argument. */
OSTREL_WIFI_EXPORT bool ostrel_wifi_config_set_file_range(const ostrel_wifi_config_set* set,
                                                          size_t index, size_t* offset,
                                                          size_t* size);

/* The set's own descriptor of the index-th listed file's checked bytes
 * alone: a memory file of its own, sealed (a write fails with EPERM),
 * close-on-exec, at offset 0. Made on the first request for that file and
 * kept by the set until it is closed: that request costs a memory file of
 * the file's size, a copy of its bytes (memfd_create, one write, the seals:
 * tens of microseconds for a file of tens of KiB) and one descriptor more
 * held by the set; later requests cost nothing. Prefer
 * ostrel_wifi_config_set_file_data, which copies nothing and holds no
 * descriptor. When two threads first ask for the same file at once, each
 * may make a copy: one is kept and both get its descriptor, the other is
 * closed. What the set holds never changes: the copy is made from the
 * sealed bytes. -1 with errno EINVAL for an index out of range, or the
 * errno of making the copy (EMFILE, ENFILE, ENOMEM...; an allocation that
 * fails also logs "ostrel_wifi_config_set_file_fd failed: std::bad_alloc."
 * and sets ENOMEM); a later request tries again. */
OSTREL_WIFI_EXPORT int ostrel_wifi_config_set_file_fd(const ostrel_wifi_config_set* set,
                                                      size_t index);

/* A new read-only descriptor of the first listed file named file_name,
 * owned by the caller (close it), at offset 0 and with an offset of its
 * own. It reopens the file's own memory file (made as
 * ostrel_wifi_config_set_file_fd makes it, on the first request) through
 * /proc/self/fd, read-only: one open per call. Where /proc is not mounted
 * (early boot, a minimal container), it is instead a fresh sealed copy per
 * call: a memory file of the file's size and a copy of its bytes, which the
 * caller holds until it closes the descriptor; opened read-write, but any
 * write fails with EPERM. -1 with errno ENOENT for a name not listed,
 * EINVAL for a null argument, or the error of the reopen or the copy. */
OSTREL_WIFI_EXPORT int ostrel_wifi_config_set_open_file(const ostrel_wifi_config_set* set,
                                                        const char* file_name);

/* The set's own descriptors of the config-info file's bytes and of the
 * signature file's (-1 for an unsigned set), each alone in its memory file
 * at offset 0, made when the set opened. */
OSTREL_WIFI_EXPORT int ostrel_wifi_config_set_config_info_fd(const ostrel_wifi_config_set* set);
OSTREL_WIFI_EXPORT int ostrel_wifi_config_set_signature_fd(const ostrel_wifi_config_set* set);

/* Releases the set, its mapping and every descriptor it owns. NULL does
 * nothing. */
OSTREL_WIFI_EXPORT void close_ostrel_wifi_config_set(ostrel_wifi_config_set* set);

/* ---- Installing a config set ------------------------------------------ */

/* Flags of an install. OSTREL_WIFI_INSTALL_DRY_RUN: run every step up to
 * the writing (steps 1, 2 and 4 below; step 3's leftovers are left) and
 * return what the install would: its reason and, for the C++ face,
 * InstallReport's account of the versions and of the files it would add,
 * change and remove; nothing is written, renamed or removed. */
enum { OSTREL_WIFI_INSTALL_DRY_RUN = 1 };

/* Puts the opened set in place of the config set installed in the
 * directory target_dir below root ("/data/vendor/firmware/wifi/" for the
 * OTA copy), so that whoever opens the target's path finds the old set or
 * the whole new one, also after a crash or a power cut. With root NULL or
 * "", target_dir is a path of this system, used as given; otherwise root is
 * a device image, opened as given, and target_dir's parent is resolved
 * below it as if root were "/", as
 * open_ostrel_ota_updated_wifi_config_set_in_root resolves its
 * directories: a symbolic link in the image, absolute or with "..", leads
 * to its target in the image, never out of it, and on a kernel without
 * openat2 a link there is refused (OSTREL_WIFI_INSTALL_IO_ERROR, "Too many
 * levels of symbolic links"); nothing outside root is written. The bytes
 * written are the set's own, the bytes its check read: the source
 * directory is never read again. They are written from the set's memory
 * files, so an install takes a handful of descriptors whatever the set's
 * number of files. flags is 0 or OSTREL_WIFI_INSTALL_DRY_RUN;
 * any other bit is OSTREL_WIFI_INSTALL_BAD_ARGUMENT. Returns OSTREL_WIFI_INSTALL_OK (0), or a reason below after one
 * error line "install into <target>: <why>." ("install: <why>." for a null
 * set or target_dir), listed in docs/log-lines.md.
 *
 * The steps, each after the one before succeeded:
 *  1. the target's parent is opened and locked (flock(2), LOCK_EX |
 *     LOCK_NB on the parent directory): another install into the same
 *     parent at the same time is refused (OSTREL_WIFI_INSTALL_BUSY), not
 *     waited for;
 *  2. refusals, before anything changes: a target that is a symbolic link
 *     or no directory, or a directory that holds anything but has no
 *     config-info file at its top (OSTREL_WIFI_INSTALL_NOT_A_CONFIG_SET;
 *     an absent or empty target is fine, a set with extra unlisted files
 *     is replaced whole); a target that is the set's source directory,
 *     lies below it, or holds it, told by device and inode, not by
 *     spelling (OSTREL_WIFI_INSTALL_OVERLAP); a set below the floor
 *     record beside the target (see "Floor record"), where the record
 *     binds the keys the set was opened with (OSTREL_WIFI_INSTALL_ROLLBACK;
 *     a record that cannot be read: OSTREL_WIFI_INSTALL_FLOOR_UNREADABLE);
 *     the install itself never writes the record;
 *  3. leftovers of interrupted installs beside the target
 *     (".<name>.new-*", ".<name>.old-*") and of interrupted commits'
 *     writes of its floor record (".<name>.floor.tmp-*") are removed; one
 *     that cannot be is one warning line (priority 5), is left, and stops
 *     nothing;
 *  4. the rollback rule: where the installed set checks by the rules that
 *     the set was opened with (checked quietly: one that does not check
 *     sets no floor), the set's version must be at least its version (an
 *     equal version repairs; a set that carries none is below any)
 *     (OSTREL_WIFI_INSTALL_ROLLBACK). The floor that the set was opened
 *     with holds too: its own check passed it, and step 7 checks again;
 *  5. the set's files are written into a new directory
 *     ".<name>.new-XXXXXX" beside the target: each file (mode 0644) whole
 *     and flushed (fsync), each subdirectory (0755) flushed after its
 *     entries, the deepest first, then the new directory, which takes the
 *     target's owner, group and mode (0755 where there is none), flushed
 *     last. On failure what was written is removed;
 *  6. the switch: one renameat2(RENAME_EXCHANGE) of the new directory and
 *     the target (a rename where there is no target), then the parent is
 *     flushed. Where the file system cannot exchange (EINVAL), the target
 *     is renamed to ".<name>.old-XXXXXX" and the new directory to the
 *     target's name: between those two renames there is no set at the
 *     target's path, the one moment without one. A refused switch (a
 *     mount point: EBUSY) removes the new directory
 *     (OSTREL_WIFI_INSTALL_CANNOT_SWITCH);
 *  7. the installed copy is checked by the rules the set was opened with
 *     (the same check, keys and floor), under the same policy, and must
 *     hold the very config-info file that was checked; where it does not,
 *     the previous set is switched back and the new one removed
 *     (OSTREL_WIFI_INSTALL_CHECK_FAILED, after the check's own lines);
 *  8. the set replaced is kept as the previous set, in ".<name>.previous"
 *     beside the target (renamed, the parent flushed), where none is kept
 *     yet: the new set is on trial, and ostrel_wifi_revert_config_set
 *     puts the previous one back. During a trial (a previous set is
 *     kept), the set on trial is replaced and removed instead, and the
 *     older previous set stays. Where the replaced set cannot be kept or
 *     removed, one warning line, and it is a leftover for the next
 *     install. The floor stays as it is: a trial is the time in which a
 *     set older than the one on trial, down to the floor, still checks.
 * The previous set is never read by a device, nor taken for a set by a
 * check: only a revert reads it.
 * Trees are removed with a bounded number of descriptors, whatever their
 * depth, never following a link nor entering a mount point (a bind mount
 * too: the removal stops there, with a warning line, and the tree is a
 * leftover); a directory moved by another process while it is removed
 * stops the removal there, with a warning line, so that nothing outside
 * the tree is removed.
 *
 * What a crash leaves: killed or cut off at any moment, the target holds
 * the complete old set or the complete new one (the fallback's moment
 * excepted), and beside it at most the previous set and leftovers, which
 * the next install, or revert, settles: a new set written under a name
 * that binds its config-info file's SHA-256 (".<name>.keep-<hex>-XXXXXX")
 * is, once switched in, the previous set and otherwise removed. (Where the
 * file system cannot exchange, a kill between the switch and the keeping
 * leaves the trial without a previous set.) Storage failures give OSTREL_WIFI_INSTALL_NO_SPACE (ENOSPC,
 * EDQUOT), _READ_ONLY (EROFS), _NO_MEMORY, or _IO_ERROR for any other;
 * a null or malformed argument OSTREL_WIFI_INSTALL_BAD_ARGUMENT. On every
 * failure the target is what it was. */
OSTREL_WIFI_EXPORT int ostrel_wifi_install_config_set(const ostrel_wifi_config_set* set,
                                                      const char* root, const char* target_dir,
                                                      unsigned flags);

/* ---- Floor record ------------------------------------------------------ */

/* The highest config version that the device committed, so that a set
 * older than one it committed never checks again, however well signed.
 * Without it the only floor is the default copy's version, and whoever
 * can write the OTA directory could put back any older signed set not
 * below the factory copy.
 *
 * For the set in "P/N/" the record is the file "P/.N.floor", beside the
 * set's directory in the parent that an install writes and the writer of
 * the set's directory cannot; on the device
 * "/data/vendor/firmware/.wifi.floor". It holds one ConfigFloor message
 * (proto/ostrel_wifi_firmware_config_info.proto) of at most
 * kMaxFloorRecordFileSize bytes, read like the other small files: not
 * through a symbolic link, only a regular file, never waiting.
 *
 * The record is bound to the trusted keys it was committed under by their
 * digest: the SHA-256, as 64 lowercase hex characters, of the distinct
 * trusted keys' ids (16 lowercase hex characters each, as key_id shows
 * them), sorted, each followed by "\n"; the empty string for a device
 * without trusted keys. A record made under other keys does not bind: a
 * device whose keys were replaced (the recovery from a leaked key that
 * signed a very high version) falls back to the default copy's version
 * until its next commit.
 *
 * The device's paths read it: open_ostrel_ota_updated_wifi_config_set,
 * verify_ostrel_ota_updated_wifi_config_authenticity, open_ota_config_set,
 * open_config_set with SetRules::floor_record, the install entry point and
 * the commit; the other entry points take no floor from it. Only a record
 * that does not exist sets no floor: one that cannot be read fails them
 * (OSTREL_WIFI_CHECK_FLOOR_UNREADABLE). Only ostrel_wifi_commit_config_set
 * writes it. docs/floor.md has the whole of it. */
/* clang-format off */
typedef struct ostrel_wifi_floor_record {
  uint32_t config_version;       /* the committed set's config version */
  char config_info_sha256[65];   /* its config-info file's SHA-256: 64 lowercase
                                    hex characters and a NUL */
  char keys_digest[65];          /* the trusted keys' digest, 64 lowercase hex
                                    characters and a NUL; "" without keys */
} ostrel_wifi_floor_record;
/* clang-format on */

/* What a floor store's read found. */
/* clang-format off */
enum {
  OSTREL_WIFI_FLOOR_FOUND = 0,   /* the record, in *record */
  OSTREL_WIFI_FLOOR_ABSENT = 1,  /* no record: it sets no floor */
  OSTREL_WIFI_FLOOR_FAILED = 2   /* it cannot be read: errno says why (EIO where
                                    the store sets none) */
};
/* clang-format on */

/* Where the floor record is kept. By default it is the file named above,
 * read and written by the library itself; a device can keep it elsewhere
 * (a secure element, a replay-protected partition, a TPM counter) by a
 * store of its own:
 *  - read(context, name, record) fills *record and returns
 *    OSTREL_WIFI_FLOOR_FOUND, or returns OSTREL_WIFI_FLOOR_ABSENT where
 *    there is no record, or OSTREL_WIFI_FLOOR_FAILED; any other value is
 *    taken as a failure, and so is a record whose texts are not what the
 *    record's fields must hold;
 *  - write(context, name, record) replaces the record, atomically (after a
 *    crash it is the old record or the new), and returns true once the new
 *    one is durable; false, with errno set, when it is not written.
 * name is the record's file name as above ("/data/vendor/firmware/.wifi.floor"
 * on the device; below a root, the root joined to it), which a store of
 * another kind may take as the key of the record it keeps. The file store
 * itself opens the record below the root as every file of the image is
 * opened (see open_ostrel_ota_updated_wifi_config_set_in_root): a link on
 * the record's way stays inside the image, or is refused without openat2.
 * Both must not throw, may be called from any thread, also concurrently;
 * write is called only by a commit, under the install's lock (see
 * ostrel_wifi_commit_config_set). */
typedef struct ostrel_wifi_floor_store {
  int (*read)(void* context, const char* name, ostrel_wifi_floor_record* record);
  bool (*write)(void* context, const char* name, const ostrel_wifi_floor_record* record);
  void* context;
} ostrel_wifi_floor_store;

/* Makes *store (copied) the floor store of every later check and commit;
 * NULL restores the file store. A store without read or write is refused:
 * false, and the store in force stays, after the line "floor store: a
 * store needs both read and write.". Like the log sink, set it once,
 * before other threads call in: a check under way when it changes may read
 * one store and a commit write another. */
OSTREL_WIFI_EXPORT bool set_ostrel_wifi_floor_store(const ostrel_wifi_floor_store* store);

/* ---- Committing an installed set -------------------------------------- */

/* Raises the floor record of the config set installed in target_dir below
 * root (joined as for ostrel_wifi_install_config_set) to that set's config
 * version. Returns OSTREL_WIFI_INSTALL_OK, with *committed (unless NULL)
 * the record as it now stands, or a reason of the install family after
 * one error line "commit of <target>: <why>." ("commit: no target
 * directory given." for a null or empty target_dir), listed in
 * docs/log-lines.md. The steps, each after the one before succeeded:
 *  1. the target's parent is opened and locked, with the install's lock:
 *     an install or a commit into the same parent at the same time is
 *     refused (OSTREL_WIFI_INSTALL_BUSY);
 *  2. the installed set is checked, with the check's own lines, by the
 *     device's rules below root: with the trusted keys of
 *     root + "/vendor/firmware/ostrel_wifi_firmware_config_keys/" where
 *     that directory exists, otherwise the integrity check, and as floor
 *     the default copy below root and the floor record beside the target
 *     ("P/.N.floor" for a target "P/N/"). A set below that floor is
 *     OSTREL_WIFI_INSTALL_ROLLBACK, a default copy or record that cannot
 *     be read OSTREL_WIFI_INSTALL_FLOOR_UNREADABLE, any other failure
 *     OSTREL_WIFI_INSTALL_CHECK_FAILED;
 *  3. the record {the set's version, its config-info file's SHA-256, the
 *     trusted keys' digest} is written through the floor store, unless it
 *     holds exactly that already. The file store writes a temporary file
 *     "<record>.tmp-XXXXXXXX" in the record's directory, flushes it
 *     (fsync), renames it over the record and flushes the directory, so
 *     that after a crash the record is the old one or the new one, and
 *     the new one is on storage when the call returns OK. A write that fails is
 *     OSTREL_WIFI_INSTALL_FLOOR_UNWRITABLE and leaves the record as it
 *     was (but where only the directory's flush failed: the new record,
 *     perhaps not yet on storage).
 * Between steps 1 and 2, the temporary files that a killed commit's write
 * left beside the record are removed (a warning line for one that cannot
 * be), as an install removes them. The record is never lowered: a set
 * below a record that binds does not check in step 2. A record made under
 * other trusted keys does not bind, and is replaced whatever its version.
 *
 * A device's updater, after a new set arrived in "incoming/":
 *
 *     ostrel_wifi_check_failure failure;
 *     ostrel_wifi_config_set* set =
 *         open_ostrel_vendor_wifi_config_set("/data/vendor/firmware/incoming/",
 *             "/vendor/firmware/ostrel_wifi_firmware_config_keys/", 0, &failure);
 *     if (set == NULL) return;  // refused: failure.reason
 *     int reason = ostrel_wifi_install_config_set(set, NULL,
 *                                                 "/data/vendor/firmware/wifi/", 0);
 *     close_ostrel_wifi_config_set(set);
 *     if (reason != OSTREL_WIFI_INSTALL_OK) return;
 *     // ... restart Wi-Fi on the new set; once it runs well:
 *     reason = ostrel_wifi_commit_config_set(NULL, "/data/vendor/firmware/wifi/", NULL);
 *     // ... and where it does not: ostrel_wifi_revert_config_set(NULL, ...)
 *
 * An install leaves the record as it is: until the commit, the previous
 * version stays acceptable, so that the device can go back to it. The
 * commit also ends the trial: the leftovers of an interrupted install or
 * revert are settled first, and once the record is durable the previous
 * set that the install kept (".<name>.previous") is removed; where it
 * cannot be, one warning line "commit of <target>: cannot remove the
 * previous set ...", and the next commit removes it. */
OSTREL_WIFI_EXPORT int ostrel_wifi_commit_config_set(const char* root, const char* target_dir,
                                                     ostrel_wifi_floor_record* committed);

/* Ends the trial of the set installed in target_dir below root (as for
 * ostrel_wifi_install_config_set) by putting back the previous set that
 * the install kept, ".<name>.previous" beside it. Returns
 * OSTREL_WIFI_INSTALL_OK (0), or a reason after one error line
 * "revert of <target>: <why>." ("revert: <why>." for a null or empty
 * target_dir), listed in docs/log-lines.md.
 *
 * The steps, each after the one before succeeded:
 *  1. the target's parent is opened and locked as by an install
 *     (OSTREL_WIFI_INSTALL_BUSY where an install or revert holds it), and
 *     the leftovers of interrupted installs and reverts are settled;
 *  2. there must be a previous set (OSTREL_WIFI_INSTALL_NO_PREVIOUS: no
 *     trial, or a trial that was committed);
 *  3. the previous set is checked by the device's rules, as
 *     open_ostrel_ota_updated_wifi_config_set checks the OTA set, the
 *     built-in directories below root (its directory was the OTA
 *     directory, whose writer may have changed it): one that does not
 *     check is refused (OSTREL_WIFI_INSTALL_PREVIOUS_INVALID; below the
 *     floor, OSTREL_WIFI_INSTALL_ROLLBACK) and left in place;
 *  4. the switch: the previous set is renamed to
 *     ".<name>.revert-<hex>-XXXXXX" (<hex>: the SHA-256 of its config-info
 *     file), exchanged with the target (renameat2 RENAME_EXCHANGE, the
 *     fallback of an install where the file system cannot), then the
 *     parent flushed (OSTREL_WIFI_INSTALL_CANNOT_SWITCH);
 *  5. the set put back is checked once more in place by the same rules,
 *     and must hold the config-info file checked in 3; where it does not,
 *     the set on trial goes back and the previous set stays
 *     (OSTREL_WIFI_INSTALL_PREVIOUS_INVALID);
 *  6. the rejected set is removed, only now that the switch is durable;
 *     where it cannot be, one warning line, and a leftover.
 * The floor is not changed. Killed at any moment, the target holds the
 * set on trial or the previous set, whole; the next install or revert
 * settles what is left by the name's <hex>: where the target holds that
 * set, the directory is the rejected one and is removed, otherwise it is
 * the previous set again. Storage failures give the reasons of an
 * install. */
OSTREL_WIFI_EXPORT int ostrel_wifi_revert_config_set(const char* root, const char* target_dir);

/* ---- Log sink ---------------------------------------------------------- */

/* Priorities passed to a log sink: the library's own, not syslog(3)'s,
 * where debug is 7 (LOG_DEBUG) and error 3 (LOG_ERR). A sink that hands
 * them to syslog must map them, as ostrel_wifi_syslog_sink does. */
enum { OSTREL_WIFI_LOG_DEBUG = 3, OSTREL_WIFI_LOG_WARNING = 5, OSTREL_WIFI_LOG_ERROR = 6 };

/* Receives each log line: its priority, the tag and the formatted message
 * (no trailing newline). Must not throw. */
typedef void (*ostrel_wifi_log_sink)(int priority, const char* tag, const char* message);

/* Sends the library's log lines to sink instead of standard error. By
 * default, with no sink set, they go to standard error, not to the system
 * log: each is written as "<letter> <tag>: <message>" (D for debug, E for
 * error) in one write, with the control bytes of the message escaped so
 * that a file name cannot start a line of its own: "\n", "\r", "\t",
 * "\xHH" for the other bytes below 0x20 and for 0x7f, and "\\" for a
 * backslash; other bytes are kept. A sink gets the message unescaped.
 * Null restores standard error. This is the library's only state: set it
 * once, before other threads call in. */
OSTREL_WIFI_EXPORT void set_ostrel_wifi_log_sink(ostrel_wifi_log_sink sink);

/* The lowest priority that the default sink, standard error, writes: a
 * line of a lower priority is dropped before it is formatted. By default
 * every priority is written; OSTREL_WIFI_LOG_ERROR keeps the reasons of
 * failures and drops the debug line of each checksum, and
 * OSTREL_WIFI_LOG_DEBUG or lower (0, say) writes every priority again. A
 * sink set with set_ostrel_wifi_log_sink gets every line whatever this
 * says, and filters for itself (ostrel_wifi_syslog_sink: setlogmask(3)).
 * As with the sink: set it once, before other threads call in. */
OSTREL_WIFI_EXPORT void set_ostrel_wifi_log_min_priority(int priority);

/* A ready sink for a program that logs to the host's system log: sends each
 * line through syslog(3) as "<tag>: <message>", with control bytes escaped
 * as on standard error, at the severity of its priority: 6 (error) LOG_ERR,
 * 3 (debug) LOG_DEBUG; for other callers 2 LOG_DEBUG, 4 LOG_INFO,
 * 5 LOG_WARNING, 7 LOG_CRIT and anything else LOG_NOTICE. The identity and
 * facility stay the program's own (openlog(3); without it, the program's
 * name and LOG_USER). Install it with
 * set_ostrel_wifi_log_sink(ostrel_wifi_syslog_sink). */
OSTREL_WIFI_EXPORT void ostrel_wifi_syslog_sink(int priority, const char* tag, const char* message);

#ifdef __cplusplus
} /* extern "C" */

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel_wifi_firmware_config_info.pb.h"

/* The built-in locations. */
inline constexpr char kVendorFirmwareDir[] = "/vendor/firmware/";
inline constexpr char kOtaFirmwareDir[] = "/data/vendor/firmware/wifi/";
inline constexpr char kConfigInfoFileName[] = "ostrel_wifi_firmware_config_info.pb";
/* The trusted public keys of signed config sets, read-only like the rest of
 * the vendor partition. */
inline constexpr char kTrustedKeysDir[] = "/vendor/firmware/ostrel_wifi_firmware_config_keys/";

using FirmwareConfigInfo = com::ostrel::wireless::corvane::quend::wifi::FirmwareConfigInfo;
using ConfigFile = com::ostrel::wireless::corvane::quend::wifi::ConfigFile;

/* ---- Config-info access ------------------------------------------------ */

/* Reads and parses the config-info file at path. A symbolic link as the
 * last path component is not followed and fails (ELOOP); links among the
 * directories are. An empty file is a message with nothing set.
 * Returns nothing when the file cannot be read or is no valid encoding,
 * after one error line:
 *   "wifi firmware config info file in <path> read error: <strerror(errno)>."
 * where errno is that of the failed file operation, and besides:
 *  - EISDIR for a directory, EINVAL for a FIFO or a device, refused at
 *    once without waiting or reading (a socket cannot be opened at all:
 *    ENXIO);
 *  - EFBIG for a file larger than kMaxConfigInfoFileSize;
 *  - EBADMSG for content that is no valid encoding.
 * The returned message is independent of the library. */
OSTREL_WIFI_EXPORT std::optional<FirmwareConfigInfo> get_firmware_config_info(
    const std::string& path);

/* get_firmware_config_info() of the OTA copy,
 * "/data/vendor/firmware/wifi/ostrel_wifi_firmware_config_info.pb". */
OSTREL_WIFI_EXPORT std::optional<FirmwareConfigInfo> get_ota_updated_firmware_config_info();

/* The config_version of the config-info file at path, all 32 bits as
 * stored (0 is version 0). Returns kNoConfigVersion when the file cannot
 * be loaded (after the loader's line) or carries no version (no line). */
OSTREL_WIFI_EXPORT uint32_t get_config_version(const std::string& path);

/* ---- Integrity --------------------------------------------------------- */

/* The bytes [data, data + size) as lowercase hex, two characters per byte,
 * high four bits first; "<null>" when data is null. Otherwise never logs,
 * but when the text cannot be allocated it returns the empty string after
 * "hex_string failed: <what>.": for size > 0, a result that does not hold
 * 2 * size characters is that failure. */
OSTREL_WIFI_EXPORT std::string hex_string(const void* data, size_t size);

/* The SHA-1 of the file at path as 40 lowercase hex characters. Symbolic
 * links are followed. The file is streamed in 1024-byte reads, never held
 * whole, whatever its size. Returns nothing when the file cannot be opened
 * or read, or is not a regular file (a directory, a FIFO, a device: refused
 * at once, without waiting or reading), after the error line
 * "read error for file: <path>"; and when the SHA-1 library fails (no
 * line). */
OSTREL_WIFI_EXPORT std::optional<std::string> calc_file_sha1checksum(const std::string& path);

/* Whether the SHA-1 of the file at path, used as given, equals expected
 * exactly: same length, same bytes, case-sensitive, no trimming.
 * Logs "The checksum of file: <path> is <sha1>" at debug priority whenever
 * the checksum was computed; when it cannot be, returns false after
 * calc_file_sha1checksum's line ("read error for file: <path>") and
 * "failed to get sha1checksum for <path>". */
OSTREL_WIFI_EXPORT bool verify_config_file_integrity(const std::string& path,
                                                     const std::string& expected);

namespace ostrel_wifi {

/* What the check of a config set found for one listed entry. */
/* clang-format off */
enum class FileVerdict {
  kIntact,      /* its checksum was computed and equals the recorded one */
  kMismatch,    /* its checksum was computed and differs */
  kUnreadable,  /* its checksum could not be computed (missing, unreadable,
                   not a regular file, or the SHA-1 library failed) */
  kRefused,     /* its name has a ".." component, nothing opened; or it
                   takes the set past its bound (kMaxStreamedSetSize, or
                   kMaxConfigSetSize for an opened set) */
  kNotChecked,  /* an earlier entry ended the walk; nothing was opened */
};
/* clang-format on */

/* Called once for every listed entry, in list order, with the path as
 * joined and its verdict; entries after the one that stopped the walk are
 * reported kNotChecked. Not called when the config-info file cannot be
 * loaded or lists nothing. */
using FileVerdictSink =
    std::function<void(const ConfigFile& entry, const std::string& path, FileVerdict)>;

}  // namespace ostrel_wifi

/* The check of verify_ostrel_vendor_wifi_config_integrity(dir.c_str()),
 * with the same result and the same lines, telling on_file the verdict of
 * each listed entry as it goes. on_file may be empty. Returns true exactly
 * when the config-info file in dir loads, lists at least one file, and
 * every listed file is intact.
 *
 * Its lines are those of verify_ostrel_vendor_wifi_config_integrity, in
 * the same order (docs/log-lines.md, "Integrity check").
 * An exception thrown by on_file, like any failure inside, ends the call
 * with false after "verify_config_set_integrity failed: <what>.". */
OSTREL_WIFI_EXPORT bool verify_config_set_integrity(const std::string& dir,
                                                    const ostrel_wifi::FileVerdictSink& on_file);

/* ---- Authenticity ------------------------------------------------------ */

namespace ostrel_wifi {

enum class SignatureStatus {
  kValid,       // signatures by as many trusted keys as the policy requires verify
  kUnsigned,    // there is no signature file
  kInvalid,     // there is one, and its signatures are not accepted (or the
                // keys directory or its policy cannot be used)
  kNotChecked,  // the check ended before the signature (bad arguments, or
                // the config-info file failed)
};

/* clang-format off */
struct SignatureVerdict {
  SignatureStatus status = SignatureStatus::kNotChecked;
  std::string key_id;  // kValid: the id of the key, 16 lowercase hex characters;
                       // of several keys (a threshold above 1), the first whose
                       // signature verified, in the signature file's order
  std::vector<std::string> key_ids;  // kValid: the ids of every key that counted
                                     // towards the threshold (as many as it is),
                                     // in the signature file's order; key_id first
  std::string reason;  // kUnsigned, kInvalid: the logged line, without
                       // "authenticity check: " and the final "."
};
/* clang-format on */

}  // namespace ostrel_wifi

/* verify_ostrel_vendor_wifi_config_authenticity() with std::string
 * arguments, the same checks, result and lines, and besides:
 *  - on_file, unless empty, is called once for every listed entry, in list
 *    order, with dir followed by its file_name and its verdict: kIntact,
 *    kMismatch (a checksum or its size differs, or it grew while read),
 *    kUnreadable (it cannot be opened or read, or is not a regular file),
 *    kRefused (a name with "..", no sha256_checksum, no size, a symbolic
 *    link on its way, or sizes past kMaxStreamedSetSize), or kNotChecked for every entry after the one that
 *    stopped the walk, and for all of them when the signature, the
 *    compatible or the version floor failed (or, before any file was
 *    opened, an entry without a size, which alone is kRefused). Not called
 *    when the check ends before the listed files are known (a bad
 *    argument, or a config-info file that cannot be read or parsed, lists
 *    no file or carries no version).
 *  - *signature, unless null, is set to the signature's verdict. */
OSTREL_WIFI_EXPORT bool verify_config_set_authenticity(const std::string& dir,
                                                       const std::string& keys_dir,
                                                       uint32_t min_version,
                                                       const ostrel_wifi::FileVerdictSink& on_file,
                                                       ostrel_wifi::SignatureVerdict* signature);

/* ---- Opened config sets ------------------------------------------------ */

namespace ostrel_wifi {

/* What opening a set found, whether or not it opened. */
/* clang-format off */
struct CheckReport {
  int reason = OSTREL_WIFI_CHECK_OK;  /* an OSTREL_WIFI_CHECK_* constant */
  size_t file_index = SIZE_MAX;       /* the listed entry that failed, if one did */
  bool authenticity = false;          /* the check that ran: authenticity, or integrity */
  uint32_t config_version = kNoConfigVersion;  /* as read, also when a later step failed */
  std::string config_info_sha256;     /* SHA-256 of the config-info file's bytes as read
                                         (32 bytes); empty when it could not be read */
  SignatureVerdict signature;         /* kNotChecked for the integrity check */
  /* The default copy that the rules' floor_dir names, as read for the
   * floor: its version (kNoConfigVersion when it carries none or could not
   * be read) and its SHA-256 (empty when it could not be read, or was not
   * read since the rules name none). */
  uint32_t floor_config_version = kNoConfigVersion;
  std::string floor_config_info_sha256;
  /* The policy of the keys directory in force for the authenticity check:
   * threshold 1 and no compatible where there is no policy file, and where
   * the check ended before the policy was read or it could not be
   * (OSTREL_WIFI_CHECK_POLICY_INVALID). */
  size_t policy_threshold = 1;
  std::optional<std::string> policy_compatible;
  /* The digest of the trusted keys in force (see "Floor record"), once the
   * authenticity check read them; empty otherwise, and for the integrity
   * check, whose digest is the empty one. */
  std::string keys_digest;
  /* What the floor store said of the record that the rules' floor_record
   * names: OSTREL_WIFI_FLOOR_FOUND (the record in floor_record),
   * OSTREL_WIFI_FLOOR_ABSENT or OSTREL_WIFI_FLOOR_FAILED; -1 where it was
   * not read. floor_record_binds: whether the record was made under the
   * trusted keys in force, and so raised the floor (false where the check
   * ended before the keys were read). */
  int floor_record_state = -1;
  ostrel_wifi_floor_record floor_record = {};
  bool floor_record_binds = false;
  /* The failure's line, as it would be logged (without tag or priority);
   * empty when the check passed. */
  std::string message;
};
/* clang-format on */

/* How a set is checked. */
struct SetRules {
  /* The trusted keys, ending in "/"; empty for the integrity check (SHA-1
   * of each listed file, no signature). */
  std::string keys_dir;
  /* Where keys_dir does not exist (ENOENT, and only then), the integrity
   * check runs instead; any other failure to find out fails the check. */
  bool keys_optional = false;
  /* The oldest config version accepted. */
  uint32_t min_version = 0;
  /* Unless empty: also no older than the config-info file in floor_dir
   * (ending in "/"), the default copy; where it does not exist (ENOENT),
   * no floor from it; any other failure to read it fails the check. */
  std::string floor_dir;
  /* Unless empty: the device image that floor_dir, and keys_dir where
   * keys_in_root is set, are directories of, resolved below root as
   * open_ostrel_ota_updated_wifi_config_set_in_root resolves its built-in
   * directories (links stay inside root; refused without openat2); so is
   * floor_record, by the file store. Empty:
   * they are paths of this system, used as given. Each directory is
   * opened once, at the start of the check. */
  std::string root;
  /* keys_dir is the image's own (below root), not one of this system. */
  bool keys_in_root = false;
  /* Unless empty: the name of a floor record (see "Floor record"), read
   * through the floor store with the default copy, before anything of the
   * set: where it binds (made under the trusted keys in force, or, for the
   * integrity check, without keys) no older than its config version too;
   * where it does not, one line, and no floor from it; where it does not
   * exist, no floor from it; any failure to read it fails the check
   * (OSTREL_WIFI_CHECK_FLOOR_UNREADABLE). */
  std::string floor_record;
};

/* An opened set as a move-only value: the C face's set, closed when the
 * value goes. An empty value (a failed open) answers as a null set:
 * kNoConfigVersion, no files, -1 descriptors, no bytes. */
class ConfigSet {
 public:
  ConfigSet() noexcept = default;
  explicit ConfigSet(ostrel_wifi_config_set* set) noexcept : set_(set) {}
  ConfigSet(ConfigSet&& other) noexcept : set_(other.release()) {}
  ConfigSet& operator=(ConfigSet&& other) noexcept {
    if (this != &other) {
      close_ostrel_wifi_config_set(set_);
      set_ = other.release();
    }
    return *this;
  }
  ConfigSet(const ConfigSet&) = delete;
  ConfigSet& operator=(const ConfigSet&) = delete;
  ~ConfigSet() { close_ostrel_wifi_config_set(set_); }

  explicit operator bool() const noexcept { return set_ != nullptr; }
  uint32_t version() const noexcept { return ostrel_wifi_config_set_version(set_); }
  size_t file_count() const noexcept { return ostrel_wifi_config_set_file_count(set_); }
  const char* file_name(size_t index) const noexcept {
    return ostrel_wifi_config_set_file_name(set_, index);
  }
  /* The index-th file's bytes, valid until the set is closed; data() is
   * null for an index out of range. */
  std::string_view file_data(size_t index) const noexcept {
    size_t size = 0;
    const void* data = ostrel_wifi_config_set_file_data(set_, index, &size);
    return data != nullptr ? std::string_view(static_cast<const char*>(data), size)
                           : std::string_view();
  }
  int files_fd() const noexcept { return ostrel_wifi_config_set_files_fd(set_); }
  bool file_range(size_t index, size_t* offset, size_t* size) const noexcept {
    return ostrel_wifi_config_set_file_range(set_, index, offset, size);
  }
  int file_fd(size_t index) const noexcept { return ostrel_wifi_config_set_file_fd(set_, index); }
  int open_file(const char* name) const noexcept {
    return ostrel_wifi_config_set_open_file(set_, name);
  }
  int config_info_fd() const noexcept { return ostrel_wifi_config_set_config_info_fd(set_); }
  int signature_fd() const noexcept { return ostrel_wifi_config_set_signature_fd(set_); }

  ostrel_wifi_config_set* get() const noexcept { return set_; }
  ostrel_wifi_config_set* release() noexcept {
    ostrel_wifi_config_set* set = set_;
    set_ = nullptr;
    return set;
  }

 private:
  ostrel_wifi_config_set* set_ = nullptr;
};

/* Opens the set in dir (ending in "/") by rules: the authenticity check of
 * verify_config_set_authenticity, or the integrity check of
 * verify_config_set_integrity, with their lines, on_file told each entry's
 * verdict as they tell it. An empty value when the check fails; *report,
 * unless null, says what was found either way, and then the failure's line
 * is in its message, not logged. */
OSTREL_WIFI_EXPORT ConfigSet open_config_set(const std::string& dir, const SetRules& rules,
                                             const FileVerdictSink& on_file, CheckReport* report);

/* open_config_set() of the set in dir below the device image root, dir
 * resolved as open_ostrel_ota_updated_wifi_config_set_in_root resolves its
 * built-in directories; rules.root says where its keys and floor are. Lines
 * name dir as root followed by dir. For a set of an image checked with keys
 * that this system holds, say. */
OSTREL_WIFI_EXPORT ConfigSet open_config_set_in_root(const std::string& root,
                                                     const std::string& dir, const SetRules& rules,
                                                     const FileVerdictSink& on_file,
                                                     CheckReport* report);

/* open_ostrel_ota_updated_wifi_config_set_in_root(root) (for "", the
 * device itself: open_ostrel_ota_updated_wifi_config_set()), with the same
 * rules, lines and results, on_file told each entry's verdict; with a
 * report, the failure's line is in its message, not logged. */
OSTREL_WIFI_EXPORT ConfigSet open_ota_config_set(const std::string& root,
                                                 const FileVerdictSink& on_file,
                                                 CheckReport* report);

/* What an install found: its reason (OSTREL_WIFI_INSTALL_OK or one of the
 * install family) and, on failure, why in words: the failure's line
 * without "install into <target>: " (or "install: ") and the final ".". */
struct InstallReport {
  int reason = OSTREL_WIFI_INSTALL_OK;
  std::string why;
  /* The failure's whole line, as it would be logged ("install into
   * <target>: <why>."); empty on success. */
  std::string message;
  bool dry_run = false; /* OSTREL_WIFI_INSTALL_DRY_RUN was given */
  /* The installed set's config version as read (kNoConfigVersion where
   * there is none, or it carries none), and the new set's. */
  uint32_t from_version = kNoConfigVersion;
  uint32_t to_version = kNoConfigVersion;
  /* Once the refusals passed (also for a dry run, and for an install that
   * failed later): the files below the target, by name ("wlan/board.bin"),
   * in name order, that the install adds, changes (other bytes, or no
   * regular file now) and removes (the target's files that the set does
   * not hold: a set replaces its target whole; a directory that holds no
   * file of the set is named once, ending in "/"). Links in the target are
   * never followed: a link is a file of its own. */
  std::vector<std::string> added, changed, removed;
};

/* ostrel_wifi_install_config_set(set.get(), root, target_dir, flags), root
 * "" for none, with the same steps, lines and result; *report, unless
 * null, says what was found, and then the failure's line is in its
 * message, not logged. */
OSTREL_WIFI_EXPORT int install_config_set(const ConfigSet& set, const std::string& root,
                                          const std::string& target_dir, unsigned flags,
                                          InstallReport* report);

/* ostrel_wifi_commit_config_set(root, target_dir, committed), root "" for
 * none, with the same steps, lines and result; *report, unless null, says
 * what was found, and then the failure's line is in its message, not
 * logged. */
OSTREL_WIFI_EXPORT int commit_config_set(const std::string& root, const std::string& target_dir,
                                         ostrel_wifi_floor_record* committed,
                                         InstallReport* report);

/* ostrel_wifi_revert_config_set(root, target_dir), root "" for none, with
 * the same steps, lines and result; *report, unless null, says what was
 * found, its why the failure's line without "revert of <target>: " (or
 * "revert: ") and the final ".", and then that line is in its message,
 * not logged. */
OSTREL_WIFI_EXPORT int revert_config_set(const std::string& root, const std::string& target_dir,
                                         InstallReport* report);

}  // namespace ostrel_wifi

#endif /* __cplusplus */

#endif /* OSTREL_WIFI_FIRMWARE_CONFIG_H_ */
