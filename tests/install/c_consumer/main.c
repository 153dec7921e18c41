/* An outside C program built against the installed library through
 * pkg-config: prints the config version in the directory it is given. */
#include <stdio.h>

#include <ostrel_wifi_firmware_config.h>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const uint32_t version = get_ostrel_vendor_wifi_config_version(argv[1]);
  if (version == kNoConfigVersion) {
    puts("none");
    return 1;
  }
  printf("version %u\n", version);
  return 0;
}
