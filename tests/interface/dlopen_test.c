/* Loads the library at run time and finds every C entry point by name, as
 * a plain vendor caller would. */
#include <dlfcn.h>
#include <stdbool.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

int main(void) {
  static const char* const kEntryPoints[] = {
      "get_ostrel_default_vendor_wifi_config_version",
      "get_ostrel_ota_updated_wifi_config_version",
      "get_ostrel_vendor_wifi_config_version",
      "verify_ostrel_ota_updated_wifi_config_integrity",
      "verify_ostrel_vendor_wifi_config_integrity",
      "verify_ostrel_ota_updated_wifi_config_authenticity",
      "verify_ostrel_vendor_wifi_config_authenticity",
      "set_ostrel_wifi_log_sink",
  };
  void* library = dlopen(LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  if (library == NULL) {
    fprintf(stderr, "dlopen: %s\n", dlerror());
    return EXIT_FAILURE;
  }
  int missing = 0;
  for (size_t i = 0; i < sizeof kEntryPoints / sizeof kEntryPoints[0]; ++i) {
    if (dlsym(library, kEntryPoints[i]) == NULL) {
      fprintf(stderr, "dlsym: %s not found\n", kEntryPoints[i]);
      ++missing;
    }
  }
  if (missing == 0) {
    /* A directory that holds no config-info file: no version, not intact. */
    uint32_t (*version)(const char*) = (uint32_t (*)(const char*))dlsym(
        library, "get_ostrel_vendor_wifi_config_version");
    bool (*verify)(const char*) = (bool (*)(const char*))dlsym(
        library, "verify_ostrel_vendor_wifi_config_integrity");
    if (version("/nonexistent-dir/") != UINT32_C(0xFFFFFFFF) || verify("/nonexistent-dir/")) {
      fprintf(stderr, "unexpected results through dlsym\n");
      ++missing;
    }
  }
  dlclose(library);
  if (missing == 0) printf("dlopen: all entry points found\n");
  return missing == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
