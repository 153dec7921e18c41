/* The conformance corpus's driver of the library's C face: one case's set
 * checked by open_ostrel_vendor_wifi_config_set, as a device opens a set,
 * and the answer printed as one JSON line.
 *
 *   c_driver --set DIR --keys DIR [--min-version N] [--floor-root ROOT]
 *
 * The C face takes a default copy only at the device's own path: a case
 * with --floor-root is taken inside a device root (tests/support/
 * in_device_root.sh, which sets OSTREL_WIFI_DEVICE_ROOT), its default copy,
 * floor record, keys and set copied to the built-in paths and the set opened as the
 * device opens it, open_ostrel_ota_updated_wifi_config_set. Elsewhere, or
 * with --min-version too (the device's opener takes none), it is answered
 * {"verdict": "unsupported"}. */
#include <errno.h>
#include <stdbool.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "ostrel_wifi_firmware_config.h"

static void print_unsupported(void) {
  printf("{\"verdict\": \"unsupported\", \"reason\": null, \"file_index\": null}\n");
}

/* Copies the case into the device root's built-in directories, with cp -a
 * so that links and directories stay what they are; false after a line
 * when that fails. */
static bool install_case(const char* set, const char* keys, const char* floor_root) {
  if (strchr(set, '\'') != NULL || strchr(keys, '\'') != NULL || strchr(floor_root, '\'') != NULL) {
    fprintf(stderr, "c_driver: a path holds a quote\n");
    return false;
  }
  static const char kFormat[] =
      "cp -a -- '%svendor/firmware/.' /vendor/firmware/ &&"
      " mkdir /vendor/firmware/ostrel_wifi_firmware_config_keys &&"
      " cp -a -- '%s.' /vendor/firmware/ostrel_wifi_firmware_config_keys/ &&"
      " cp -a -- '%sdata/vendor/firmware/.' /data/vendor/firmware/ &&"
      " cp -a -- '%s.' /data/vendor/firmware/wifi/";
  const size_t size = sizeof kFormat + strlen(set) + strlen(keys) + 2 * strlen(floor_root);
  char* command = malloc(size);
  if (command == NULL) return false;
  snprintf(command, size, kFormat, floor_root, keys, floor_root, set);
  const int status = system(command);
  free(command);
  if (status != 0) fprintf(stderr, "c_driver: the case cannot be copied into the device root\n");
  return status == 0;
}

static void print_answer(const ostrel_wifi_config_set* opened,
                         const ostrel_wifi_check_failure* failure) {
  if (opened != NULL) {
    printf("{\"verdict\": \"authentic\", \"reason\": null, \"file_index\": null}\n");
    return;
  }
  const char* reason = ostrel_wifi_reason_name(failure->reason);
  printf("{\"verdict\": \"not_authentic\", \"reason\": \"%s\", \"file_index\": ",
         reason != NULL ? reason : "unnamed");
  if (failure->file_index == SIZE_MAX) {
    printf("null}\n");
  } else {
    printf("%zu}\n", failure->file_index);
  }
}

static int usage(void) {
  fprintf(stderr, "usage: c_driver --set DIR --keys DIR [--min-version N] [--floor-root ROOT]\n");
  return 2;
}

int main(int argc, char** argv) {
  const char* set = NULL;
  const char* keys = NULL;
  const char* floor_root = NULL;
  unsigned long min_version = 0;
  bool min_version_given = false;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (strcmp(argv[i], "--set") == 0) {
      set = argv[i + 1];
    } else if (strcmp(argv[i], "--keys") == 0) {
      keys = argv[i + 1];
    } else if (strcmp(argv[i], "--floor-root") == 0) {
      floor_root = argv[i + 1];
    } else if (strcmp(argv[i], "--min-version") == 0) {
      char* end;
      errno = 0;
      min_version = strtoul(argv[i + 1], &end, 10);
      if (errno != 0 || *end != '\0' || min_version > UINT32_MAX) return usage();
      min_version_given = true;
    } else {
      return usage();
    }
  }
  if (set == NULL || keys == NULL || argc % 2 == 0) return usage();
  ostrel_wifi_check_failure failure;
  ostrel_wifi_config_set* opened;
  if (floor_root != NULL) {
    if (getenv("OSTREL_WIFI_DEVICE_ROOT") == NULL || min_version_given) {
      print_unsupported();
      return 0;
    }
    if (!install_case(set, keys, floor_root)) return 1;
    opened = open_ostrel_ota_updated_wifi_config_set(&failure);
  } else {
    opened = open_ostrel_vendor_wifi_config_set(set, keys, (uint32_t)min_version, &failure);
  }
  print_answer(opened, &failure);
  close_ostrel_wifi_config_set(opened);
  return 0;
}
