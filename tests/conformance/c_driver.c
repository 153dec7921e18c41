/* The conformance corpus's driver of the library's C face: one case's set
 * checked by open_ostrel_vendor_wifi_config_set, as a device opens a set,
 * and the answer printed as one JSON line.
 *
 *   c_driver --set DIR --keys DIR [--min-version N] [--floor-root ROOT]
 *
 * The C face takes a default copy only at the device's own path, so a case
 * with --floor-root is answered {"verdict": "unsupported"}. */
#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "ostrel_wifi_firmware_config.h"

static int usage(void) {
  fprintf(stderr, "usage: c_driver --set DIR --keys DIR [--min-version N] [--floor-root ROOT]\n");
  return 2;
}

int main(int argc, char** argv) {
  const char* set = NULL;
  const char* keys = NULL;
  const char* floor_root = NULL;
  unsigned long min_version = 0;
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
    } else {
      return usage();
    }
  }
  if (set == NULL || keys == NULL || argc % 2 == 0) return usage();
  if (floor_root != NULL) {
    printf("{\"verdict\": \"unsupported\", \"reason\": null, \"file_index\": null}\n");
    return 0;
  }
  ostrel_wifi_check_failure failure;
  ostrel_wifi_config_set* opened =
      open_ostrel_vendor_wifi_config_set(set, keys, (uint32_t)min_version, &failure);
  if (opened != NULL) {
    close_ostrel_wifi_config_set(opened);
    printf("{\"verdict\": \"authentic\", \"reason\": null, \"file_index\": null}\n");
    return 0;
  }
  const char* reason = ostrel_wifi_reason_name(failure.reason);
  printf("{\"verdict\": \"not_authentic\", \"reason\": \"%s\", \"file_index\": ",
         reason != NULL ? reason : "unnamed");
  if (failure.file_index == SIZE_MAX) {
    printf("null}\n");
  } else {
    printf("%zu}\n", failure.file_index);
  }
  return 0;
}
