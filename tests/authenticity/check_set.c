/* One authenticity check through the shared library's C face, for the
 * system-call tests: check_set DIR KEYS_DIR exits 0 when the set is
 * authentic, 1 when it is not. */
#include <stdio.h>

#include "ostrel_wifi_firmware_config.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: check_set DIR KEYS_DIR\n");
    return 2;
  }
  return verify_ostrel_vendor_wifi_config_authenticity(argv[1], argv[2], 0) ? 0 : 1;
}
