/* The C face, called from plain C as a vendor component would. */
#define _POSIX_C_SOURCE 200809L
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "ostrel_wifi_firmware_config.h"

/* The constants are constant expressions in C. */
static const uint32_t kNone = OSTREL_WIFI_NO_CONFIG_VERSION;
typedef char reason_values_are_stable[OSTREL_WIFI_CHECK_FLOOR_UNREADABLE == 12 &&
                                              OSTREL_WIFI_INSTALL_BAD_ARGUMENT == 100
                                          ? 1
                                          : -1];

static int failures;
static int error_lines;
static int debug_lines;

#define CHECK(cond)                                                  \
  do {                                                               \
    if (!(cond)) {                                                   \
      fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      ++failures;                                                    \
    }                                                                \
  } while (0)

static void count_lines(int priority, const char* tag, const char* message) {
  (void)message;
  CHECK(strcmp(tag, "WiFiFirmwareConfigLib") == 0);
  if (priority == OSTREL_WIFI_LOG_ERROR) ++error_lines;
  if (priority == OSTREL_WIFI_LOG_DEBUG) ++debug_lines;
}

static void write_bytes(const char* path, const char* bytes, size_t size) {
  FILE* f = fopen(path, "wb");
  CHECK(f != NULL && fwrite(bytes, 1, size, f) == size);
  if (f != NULL) fclose(f);
}

int main(void) {
  char dir[] = "/tmp/wifi-fw-c-face-XXXXXX";
  char slashed[64], path[128];
  /* Version 7 and one entry: "a.bin" with the SHA-1 of "abc". */
  static const char config_info[] =
      "\x08\x07\x12\x31\x0a\x05" "a.bin" "\x12\x28"
      "a9993e364706816aba3e25717850c26c9cd0d89d";

  set_ostrel_wifi_log_sink(count_lines);
  CHECK(mkdtemp(dir) != NULL);
  snprintf(slashed, sizeof slashed, "%s/", dir);
  snprintf(path, sizeof path, "%sostrel_wifi_firmware_config_info.pb", slashed);
  write_bytes(path, config_info, sizeof config_info - 1);
  snprintf(path, sizeof path, "%sa.bin", slashed);
  write_bytes(path, "abc", 3);

  CHECK(get_ostrel_vendor_wifi_config_version(slashed) == 7);
  CHECK(verify_ostrel_vendor_wifi_config_integrity(slashed));
  CHECK(error_lines == 0 && debug_lines == 1);

  /* The same set opened: its bytes kept, an unsigned set without a
   * signature descriptor. */
  {
    ostrel_wifi_check_failure failure;
    ostrel_wifi_config_set* set = open_ostrel_vendor_wifi_config_set_unsigned(slashed, &failure);
    char kept[4] = {0};
    CHECK(set != NULL && failure.reason == OSTREL_WIFI_CHECK_OK && failure.file_index == SIZE_MAX);
    CHECK(ostrel_wifi_config_set_version(set) == 7);
    CHECK(ostrel_wifi_config_set_file_count(set) == 1);
    CHECK(strcmp(ostrel_wifi_config_set_file_name(set, 0), "a.bin") == 0);
    CHECK(pread(ostrel_wifi_config_set_file_fd(set, 0), kept, sizeof kept, 0) == 3);
    CHECK(memcmp(kept, "abc", 3) == 0);
    CHECK(ostrel_wifi_config_set_signature_fd(set) == -1);
    close_ostrel_wifi_config_set(set);
    CHECK(error_lines == 0 && debug_lines == 2);
    debug_lines = 1;
  }

  write_bytes(path, "abd", 3);
  CHECK(!verify_ostrel_vendor_wifi_config_integrity(slashed));
  CHECK(error_lines == 1 && debug_lines == 2);
  {
    ostrel_wifi_check_failure failure;
    CHECK(open_ostrel_vendor_wifi_config_set_unsigned(slashed, &failure) == NULL);
    CHECK(failure.reason == OSTREL_WIFI_CHECK_FILE_MISMATCH && failure.file_index == 0);
    CHECK(error_lines == 2 && debug_lines == 3);
    error_lines = 1;
    debug_lines = 2;
  }

  CHECK(get_ostrel_vendor_wifi_config_version(dir) == kNone); /* fused name */
  CHECK(get_ostrel_vendor_wifi_config_version(NULL) == kNoConfigVersion);
  CHECK(!verify_ostrel_vendor_wifi_config_integrity(NULL));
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
    for (reason = -1; reason < 200; ++reason) named += ostrel_wifi_reason_name(reason) != NULL;
    CHECK(named == (OSTREL_WIFI_CHECK_NO_DESCRIPTOR + 1) +
                       (OSTREL_WIFI_INSTALL_PREVIOUS_INVALID - OSTREL_WIFI_INSTALL_BAD_ARGUMENT + 1));
  }

  snprintf(path, sizeof path, "%sa.bin", slashed);
  unlink(path);
  snprintf(path, sizeof path, "%sostrel_wifi_firmware_config_info.pb", slashed);
  unlink(path);
  rmdir(dir);
  if (failures == 0) printf("c face: all checks passed\n");
  return failures == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
