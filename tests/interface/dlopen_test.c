/* Loads the library at run time, finds every C entry point by name and
 * calls each, as a plain vendor caller would: the ones that take a
 * directory on a config set that this program writes, the ones with
 * built-in locations where the host has no such files. */
#define _POSIX_C_SOURCE 200809L
#include <dlfcn.h>
#include <errno.h>
#include <stdarg.h>
#include <stdbool.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "c_check.h"

/* The log lines of one step, as "<priority> <tag>: <message>". */
static char lines[8][512];
static int line_count;

static void record_line(int priority, const char* tag, const char* message) {
  if (line_count < 8) {
    snprintf(lines[line_count], sizeof lines[0], "%d %s: %s", priority, tag, message);
  }
  ++line_count;
}

/* Checks that line i of the step is the formatted text. */
static void expect_line(int i, const char* format, ...) {
  char expected[512];
  va_list args;
  va_start(args, format);
  vsnprintf(expected, sizeof expected, format, args);
  va_end(args);
  if (i >= line_count || strcmp(lines[i], expected) != 0) {
    fprintf(stderr, "line %d: expected \"%s\", got \"%s\"\n", i, expected,
            i < line_count ? lines[i] : "(none)");
    ++failures;
  }
}

static void write_bytes(const char* path, const char* bytes, size_t size) {
  FILE* f = fopen(path, "wb");
  CHECK(f != NULL && fwrite(bytes, 1, size, f) == size);
  if (f != NULL) fclose(f);
}

static void* find(void* library, const char* name) {
  void* entry = dlsym(library, name);
  if (entry == NULL) {
    fprintf(stderr, "dlsym: %s not found\n", name);
    ++failures;
  }
  return entry;
}

#define SHA1_ABC "a9993e364706816aba3e25717850c26c9cd0d89d"
#define SHA1_ABD "cb4cc28df0fdbe0ecf9d9662e294b118092a5735"
#define TAG "WiFiFirmwareConfigLib"
#define VENDOR_INFO "/vendor/firmware/ostrel_wifi_firmware_config_info.pb"
#define OTA_INFO "/data/vendor/firmware/wifi/ostrel_wifi_firmware_config_info.pb"

int main(void) {
  /* Version 42 and one entry: "fw.bin" with the SHA-1 of "abc". */
  static const char config_info[] = "\x08\x2a"
                                    "\x12\x32"
                                    "\x0a\x06"
                                    "fw.bin"
                                    "\x12\x28" SHA1_ABC;

  void* library = dlopen(LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  if (library == NULL) {
    fprintf(stderr, "dlopen: %s\n", dlerror());
    return EXIT_FAILURE;
  }
  uint32_t (*default_version)(void) =
      (uint32_t(*)(void))find(library, "get_ostrel_default_vendor_wifi_config_version");
  uint32_t (*ota_version)(void) =
      (uint32_t(*)(void))find(library, "get_ostrel_ota_updated_wifi_config_version");
  uint32_t (*dir_version)(const char*) =
      (uint32_t(*)(const char*))find(library, "get_ostrel_vendor_wifi_config_version");
  bool (*verify_ota)(void) =
      (bool (*)(void))find(library, "verify_ostrel_ota_updated_wifi_config_integrity");
  bool (*verify_dir)(const char*) =
      (bool (*)(const char*))find(library, "verify_ostrel_vendor_wifi_config_integrity");
  void (*set_sink)(void (*)(int, const char*, const char*)) =
      (void (*)(void (*)(int, const char*, const char*)))find(library, "set_ostrel_wifi_log_sink");
  bool (*authentic_dir)(const char*, const char*, uint32_t) =
      (bool (*)(const char*, const char*, uint32_t))find(
          library, "verify_ostrel_vendor_wifi_config_authenticity");
  /* Only looked up: the syslog sink's test has a receiver of its own, the
   * OTA authenticity check's a private root, and the C face test writes
   * to standard error below a lowest priority. */
  find(library, "ostrel_wifi_syslog_sink");
  find(library, "set_ostrel_wifi_log_min_priority");
  find(library, "verify_ostrel_ota_updated_wifi_config_authenticity");
  if (failures != 0) return EXIT_FAILURE;

  const char* tmp = getenv("TMPDIR");
  char dir[256], slashed[264], info_path[320], file_path[320];
  snprintf(dir, sizeof dir, "%s/wifi-fw-dlopen-XXXXXX", tmp != NULL && *tmp != '\0' ? tmp : "/tmp");
  if (mkdtemp(dir) == NULL) {
    perror("mkdtemp");
    return EXIT_FAILURE;
  }
  snprintf(slashed, sizeof slashed, "%s/", dir);
  snprintf(info_path, sizeof info_path, "%sostrel_wifi_firmware_config_info.pb", slashed);
  snprintf(file_path, sizeof file_path, "%sfw.bin", slashed);
  write_bytes(info_path, config_info, sizeof config_info - 1);
  write_bytes(file_path, "abc", 3);
  set_sink(record_line);

  line_count = 0;
  CHECK(dir_version(slashed) == 42);
  CHECK(line_count == 0);

  line_count = 0;
  CHECK(verify_dir(slashed));
  CHECK(line_count == 1);
  expect_line(0, "3 " TAG ": The checksum of file: %s is " SHA1_ABC, file_path);

  /* Intact but unsigned: never authentic. */
  line_count = 0;
  CHECK(!authentic_dir(slashed, slashed, 0));
  CHECK(line_count >= 1);

  write_bytes(file_path, "abd", 3);
  line_count = 0;
  CHECK(!verify_dir(slashed));
  CHECK(line_count == 2);
  expect_line(0, "3 " TAG ": The checksum of file: %s is " SHA1_ABD, file_path);
  expect_line(1, "6 " TAG ": integrity check failure for file: %s, expected checksum is: " SHA1_ABC,
              file_path);

  /* The built-in locations: each looks at its own path, which a host
   * does not have. */
  if (access(VENDOR_INFO, F_OK) != 0) {
    line_count = 0;
    CHECK(default_version() == UINT32_C(0xFFFFFFFF));
    CHECK(line_count == 1);
    expect_line(0, "6 " TAG ": wifi firmware config info file in " VENDOR_INFO " read error: %s.",
                strerror(ENOENT));
  }
  if (access(OTA_INFO, F_OK) != 0) {
    line_count = 0;
    CHECK(ota_version() == UINT32_C(0xFFFFFFFF));
    CHECK(!verify_ota());
    CHECK(line_count == 3);
    for (int i = 0; i < 2; ++i) {
      expect_line(i, "6 " TAG ": wifi firmware config info file in " OTA_INFO " read error: %s.",
                  strerror(ENOENT));
    }
    expect_line(2,
                "6 " TAG ": integrity check: no config info file or file info is not available.");
  }
  set_sink(NULL);

  unlink(file_path);
  unlink(info_path);
  rmdir(dir);
  dlclose(library);
  if (failures == 0) printf("dlopen: every entry point found and answering\n");
  return failures == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
