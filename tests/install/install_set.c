/* A device updater's install, in plain C with the public header alone:
 * opens the set in SRC with the trusted keys of KEYS, and installs it as
 * TARGET_DIR below ROOT ("" for none).
 *   install_set KEYS SRC ROOT TARGET_DIR
 * Prints "installed <version>" and exits 0; or prints the reason's name
 * and exits 1 (the set does not open) or 2 (the install failed). Or puts
 * back the previous set of TARGET_DIR below ROOT:
 *   install_set --revert ROOT TARGET_DIR
 * Prints "reverted" and exits 0, or the reason's name and exits 2. The
 * library's warning and error lines go to standard error. */
#include <stdio.h>
#include <string.h>

#include "ostrel_wifi_firmware_config.h"

/* The warning and error lines on standard error, as the default sink writes
 * them; the debug lines (each file's digests) are not an updater's
 * business. */
static void warnings_and_errors(int priority, const char* tag, const char* message) {
  if (priority >= OSTREL_WIFI_LOG_WARNING) {
    fprintf(stderr, "%c %s: %s\n", priority == OSTREL_WIFI_LOG_WARNING ? 'W' : 'E', tag, message);
  }
}

int main(int argc, char** argv) {
  set_ostrel_wifi_log_sink(warnings_and_errors);
  if (argc == 4 && strcmp(argv[1], "--revert") == 0) {
    const int reason = ostrel_wifi_revert_config_set(argv[2], argv[3]);
    if (reason == OSTREL_WIFI_INSTALL_OK) {
      printf("reverted\n");
    } else {
      printf("not reverted: %s\n", ostrel_wifi_reason_name(reason));
    }
    return reason == OSTREL_WIFI_INSTALL_OK ? 0 : 2;
  }
  if (argc != 5) {
    fprintf(stderr, "usage: install_set KEYS SRC ROOT TARGET_DIR | --revert ROOT TARGET_DIR\n");
    return 2;
  }
  ostrel_wifi_check_failure failure;
  ostrel_wifi_config_set* set = open_ostrel_vendor_wifi_config_set(argv[2], argv[1], 0, &failure);
  if (set == NULL) {
    printf("not opened: %s\n", ostrel_wifi_reason_name(failure.reason));
    return 1;
  }
  const int reason = ostrel_wifi_install_config_set(set, argv[3], argv[4], 0);
  if (reason == OSTREL_WIFI_INSTALL_OK) {
    printf("installed %u\n", (unsigned)ostrel_wifi_config_set_version(set));
  } else {
    printf("not installed: %s\n", ostrel_wifi_reason_name(reason));
  }
  close_ostrel_wifi_config_set(set);
  return reason == OSTREL_WIFI_INSTALL_OK ? 0 : 2;
}
