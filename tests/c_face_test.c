/* The C face, called from plain C as a vendor component would. */
#define _POSIX_C_SOURCE 200809L
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "c_check.h"
#include "ostrel_wifi_firmware_config.h"

/* The constants are constant expressions in C. */
static const uint32_t kNone = OSTREL_WIFI_NO_CONFIG_VERSION;
/* An array size of -1 does not compile, so changing either value stops the build instead of
   failing at run time. */
typedef char reason_values_are_stable
    [OSTREL_WIFI_CHECK_FLOOR_UNREADABLE == 12 && OSTREL_WIFI_INSTALL_BAD_ARGUMENT == 100 ? 1 : -1];

/* Running totals, raised only while count_lines is the installed sink. The checks in main compare
   exact totals, so a new library call that logs shifts the numbers expected after it. */
static int error_lines;
static int debug_lines;

static void count_lines(int priority, const char* tag, const char* message) {
  (void)message;
  /* Checked for each line, whatever its priority; lines of other priorities than these two are not
     counted. */
  CHECK(strcmp(tag, "WiFiFirmwareConfigLib") == 0);
  if (priority == OSTREL_WIFI_LOG_ERROR) ++error_lines;
  if (priority == OSTREL_WIFI_LOG_DEBUG) ++debug_lines;
}

static void write_bytes(const char* path, const char* bytes, size_t size) {
  FILE* f = fopen(path, "wb");
  /* The && keeps fwrite from a null stream, and the second test below does the same for fclose. */
  CHECK(f != NULL && fwrite(bytes, 1, size, f) == size);
  if (f != NULL) fclose(f);
}

/* What the default sink writes to standard error while the integrity check
 * of dir runs, with min as its lowest priority (none set when min is
 * NULL); into out, NUL-terminated. */
static void default_sink_lines(const char* dir, const int* min, char* out, size_t size) {
  /* Standard error is swapped at descriptor level: the old descriptor is saved, the temporary file
     takes its place for one check, and then the saved one is put back. */
  FILE* captured = tmpfile();
  const int saved = dup(STDERR_FILENO);
  size_t length = 0;
  CHECK(captured != NULL && saved >= 0);
  if (captured == NULL || saved < 0) {
    out[0] = '\0';
    return;
  }
  /* Text still buffered must reach the real standard error before the swap, or it would land in
     the capture. */
  fflush(stderr);
  CHECK(dup2(fileno(captured), STDERR_FILENO) == STDERR_FILENO);
  /* This setting outlives the call: it holds for later checks in the process until it is set
     again. */
  if (min != NULL) set_ostrel_wifi_log_min_priority(*min);
  (void)verify_ostrel_vendor_wifi_config_integrity(dir);
  CHECK(dup2(saved, STDERR_FILENO) == STDERR_FILENO);
  close(saved);
  /* The duplicated descriptor shares its file offset with captured, so after the library's writes
     the offset is at the end. Without the rewind, fread would find nothing. */
  rewind(captured);
  /* One byte is kept for the terminating NUL; longer output is cut. */
  length = fread(out, 1, size - 1, captured);
  out[length] = '\0';
  fclose(captured);
}

/* The default sink writes every priority until told otherwise, then those
 * from the lowest one set; a sink of the program's own gets every line. */
static void check_min_priority(const char* dir, const char* file) {
  static const int kErrors = OSTREL_WIFI_LOG_ERROR, kEvery = 0;
  char out[1024], debug_line[512], error_line[512], both[1024];
  /* The caller must already have written "abd" over the listed "abc". The debug line carries the
     checksum of what is on disk, the error line the one from the config info. */
  snprintf(debug_line, sizeof debug_line,
           "D WiFiFirmwareConfigLib: The checksum of file: %s is "
           "cb4cc28df0fdbe0ecf9d9662e294b118092a5735\n",
           file);
  snprintf(error_line, sizeof error_line,
           "E WiFiFirmwareConfigLib: integrity check failure for file: %s, expected checksum is: "
           "a9993e364706816aba3e25717850c26c9cd0d89d\n",
           file);
  snprintf(both, sizeof both, "%s%s", debug_line, error_line);

  /* This must be the first call, as it tests the state before any minimum was set. */
  default_sink_lines(dir, NULL, out, sizeof out);
  CHECK(strcmp(out, both) == 0);
  default_sink_lines(dir, &kErrors, out, sizeof out);
  CHECK(strcmp(out, error_line) == 0);
  set_ostrel_wifi_log_sink(count_lines);
  /* The minimum is still at errors from the call above, yet the program's own sink must also get
     the debug line. */
  error_lines = debug_lines = 0;
  CHECK(!verify_ostrel_vendor_wifi_config_integrity(dir));
  CHECK(error_lines == 1 && debug_lines == 1);
  set_ostrel_wifi_log_sink(NULL);
  /* Besides testing that the minimum can be lowered again, this leaves it at 0, so later output of
     the default sink is not filtered. */
  default_sink_lines(dir, &kEvery, out, sizeof out);
  CHECK(strcmp(out, both) == 0);
}

int main(void) {
  /* A writable array, since mkdtemp replaces the X characters in place. */
  char dir[] = "/tmp/wifi-fw-c-face-XXXXXX";
  char slashed[64], path[128];
  /* Version 7 and one entry: "a.bin" with the SHA-1 of "abc". */
  static const char config_info[] = "\x08\x07\x12\x31\x0a\x05"
                                    "a.bin"
                                    "\x12\x28"
                                    "a9993e364706816aba3e25717850c26c9cd0d89d";

  set_ostrel_wifi_log_sink(count_lines);
  CHECK(mkdtemp(dir) != NULL);
  /* The library appends file names directly to the directory, so it needs the final slash. dir
     stays without one for rmdir and for the fused name check near the end. */
  snprintf(slashed, sizeof slashed, "%s/", dir);
  snprintf(path, sizeof path, "%sostrel_wifi_firmware_config_info.pb", slashed);
  /* The size leaves out the literal's terminating NUL, which would otherwise become an extra byte
     of the encoded message. */
  write_bytes(path, config_info, sizeof config_info - 1);
  snprintf(path, sizeof path, "%sa.bin", slashed);
  write_bytes(path, "abc", 3);

  CHECK(get_ostrel_vendor_wifi_config_version(slashed) == 7);
  CHECK(verify_ostrel_vendor_wifi_config_integrity(slashed));
  /* The one debug line is the checksum of a.bin from the integrity check; reading the version
     logged nothing. */
  CHECK(error_lines == 0 && debug_lines == 1);

  /* The same set opened: its bytes kept, an unsigned set without a
   * signature descriptor. */
  {
    ostrel_wifi_check_failure failure;
    ostrel_wifi_config_set* set = open_ostrel_vendor_wifi_config_set_unsigned(slashed, &failure);
    char kept[4] = {0};
    /* On success no file is to blame, which SIZE_MAX stands for, as 0 is a real index. */
    CHECK(set != NULL && failure.reason == OSTREL_WIFI_CHECK_OK && failure.file_index == SIZE_MAX);
    CHECK(ostrel_wifi_config_set_version(set) == 7);
    CHECK(ostrel_wifi_config_set_file_count(set) == 1);
    CHECK(strcmp(ostrel_wifi_config_set_file_name(set, 0), "a.bin") == 0);
    /* The buffer has room for 4 bytes, so a result of 3 also shows that the content ends there. */
    CHECK(pread(ostrel_wifi_config_set_file_fd(set, 0), kept, sizeof kept, 0) == 3);
    CHECK(memcmp(kept, "abc", 3) == 0);
    {
      /* offset starts at 1 so that finding 0 later proves the call stored it. */
      size_t size = 0, offset = 1;
      const void* data = ostrel_wifi_config_set_file_data(set, 0, &size);
      CHECK(data != NULL && size == 3 && memcmp(data, "abc", 3) == 0);
      CHECK(ostrel_wifi_config_set_file_range(set, 0, &offset, &size) && offset == 0 && size == 3);
      CHECK(pread(ostrel_wifi_config_set_files_fd(set), kept, sizeof kept, 0) == 3);
    }
    CHECK(ostrel_wifi_config_set_signature_fd(set) == -1);
    close_ostrel_wifi_config_set(set);
    CHECK(error_lines == 0 && debug_lines == 2);
    /* Opening the set logged one more checksum line. The count goes back to its value before this
       block. */
    debug_lines = 1;
  }

  /* path still names a.bin. The new content has the same length, so only the checksum can reveal
     the change. */
  write_bytes(path, "abd", 3);
  /* check_min_priority captures standard error, so the default sink must be back in place first. */
  set_ostrel_wifi_log_sink(NULL);
  check_min_priority(slashed, path);
  set_ostrel_wifi_log_sink(count_lines);
  /* check_min_priority used the counters itself, so both are set to known values again. */
  error_lines = 0;
  debug_lines = 1;
  CHECK(!verify_ostrel_vendor_wifi_config_integrity(slashed));
  CHECK(error_lines == 1 && debug_lines == 2);
  {
    ostrel_wifi_check_failure failure;
    /* A failed open gives NULL, so there is nothing to close; the index 0 points at a.bin, the
       only entry. */
    CHECK(open_ostrel_vendor_wifi_config_set_unsigned(slashed, &failure) == NULL);
    CHECK(failure.reason == OSTREL_WIFI_CHECK_FILE_MISMATCH && failure.file_index == 0);
    CHECK(error_lines == 2 && debug_lines == 3);
    error_lines = 1;
    debug_lines = 2;
  }

  /* Without the slash the file name is joined to the last part of the directory's name, and no
     such file exists. */
  CHECK(get_ostrel_vendor_wifi_config_version(dir) == kNone); /* fused name */
  CHECK(get_ostrel_vendor_wifi_config_version(NULL) == kNoConfigVersion);
  CHECK(!verify_ostrel_vendor_wifi_config_integrity(NULL));
  /* The count was 1, and each of the three failing calls above logged one error: 1 + 3 = 4. */
  CHECK(error_lines == 4);

  /* No signature file: not authentic, one line; a null keys directory too. */
  CHECK(!verify_ostrel_vendor_wifi_config_authenticity(slashed, slashed, 0));
  CHECK(!verify_ostrel_vendor_wifi_config_authenticity(slashed, NULL, 0));
  CHECK(error_lines == 6);

  /* The built-in locations do not exist on a host. */
  if (access("/vendor/firmware/ostrel_wifi_firmware_config_info.pb", F_OK) != 0) {
    CHECK(get_ostrel_default_vendor_wifi_config_version() == kNoConfigVersion);
  }
  if (access("/data/vendor/firmware/wifi/ostrel_wifi_firmware_config_info.pb", F_OK) != 0) {
    CHECK(get_ostrel_ota_updated_wifi_config_version() == kNoConfigVersion);
    CHECK(!verify_ostrel_ota_updated_wifi_config_integrity());
  }
  set_ostrel_wifi_log_sink(NULL);

  /* Every reason of both families has a name of its own; other numbers none. */
  CHECK(strcmp(ostrel_wifi_reason_name(OSTREL_WIFI_CHECK_OK), "ok") == 0);
  CHECK(strcmp(ostrel_wifi_reason_name(OSTREL_WIFI_CHECK_ROLLBACK), "rollback") == 0);
  CHECK(strcmp(ostrel_wifi_reason_name(OSTREL_WIFI_CHECK_NO_DESCRIPTOR), "no_descriptor") == 0);
  CHECK(strcmp(ostrel_wifi_reason_name(OSTREL_WIFI_INSTALL_ROLLBACK), "install_rollback") == 0);
  CHECK(strcmp(ostrel_wifi_reason_name(OSTREL_WIFI_INSTALL_PREVIOUS_INVALID),
               "install_previous_invalid") == 0);
  {
    int reason;
    int named = 0;
    /* The range starts below the first family and ends well above the second, which begins at 100,
       so a name given to a number just outside either one would raise the sum. */
    for (reason = -1; reason < 200; ++reason) named += ostrel_wifi_reason_name(reason) != NULL;
    /* Both families must be without gaps: the first runs from 0 to its last reason, the second
       from its first to its last. A reason added at the end of a family must replace the last one
       named here. */
    CHECK(named == (OSTREL_WIFI_CHECK_NO_DESCRIPTOR + 1) + (OSTREL_WIFI_INSTALL_PREVIOUS_INVALID -
                                                            OSTREL_WIFI_INSTALL_BAD_ARGUMENT + 1));
  }

  /* rmdir removes only an empty directory, so both files must go first. */
  snprintf(path, sizeof path, "%sa.bin", slashed);
  unlink(path);
  snprintf(path, sizeof path, "%sostrel_wifi_firmware_config_info.pb", slashed);
  unlink(path);
  rmdir(dir);
  if (failures == 0) printf("c face: all checks passed\n");
  return failures == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
