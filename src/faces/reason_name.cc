/*
 * Turns the numeric reason of a check or an install step into a short fixed name, through a single
 * switch that covers both families.
 */
#include "ostrel_wifi_firmware_config.h"

// Takes a plain int, so any number may be passed. The names are string literals: they stay valid
// for the life of the program and must not be freed.
extern "C" OSTREL_WIFI_EXPORT const char* ostrel_wifi_reason_name(int reason) {
  // Two cases with the same value do not compile, so the check and install constants listed here
  // must all differ in number.
  switch (reason) {
    case OSTREL_WIFI_CHECK_OK: return "ok";
    case OSTREL_WIFI_CHECK_BAD_ARGUMENT: return "bad_argument";
    case OSTREL_WIFI_CHECK_CONFIG_INFO_UNREADABLE: return "config_info_unreadable";
    case OSTREL_WIFI_CHECK_CONFIG_INFO_INVALID: return "config_info_invalid";
    case OSTREL_WIFI_CHECK_UNSIGNED: return "unsigned";
    case OSTREL_WIFI_CHECK_SIGNATURE_INVALID: return "signature_invalid";
    case OSTREL_WIFI_CHECK_ROLLBACK: return "rollback";
    case OSTREL_WIFI_CHECK_FILE_REFUSED: return "file_refused";
    case OSTREL_WIFI_CHECK_FILE_UNREADABLE: return "file_unreadable";
    case OSTREL_WIFI_CHECK_FILE_MISMATCH: return "file_mismatch";
    case OSTREL_WIFI_CHECK_TOO_LARGE: return "too_large";
    case OSTREL_WIFI_CHECK_NO_MEMORY: return "no_memory";
    case OSTREL_WIFI_CHECK_FLOOR_UNREADABLE: return "floor_unreadable";
    case OSTREL_WIFI_CHECK_INCOMPATIBLE: return "incompatible";
    case OSTREL_WIFI_CHECK_SIZE_MISMATCH: return "size_mismatch";
    case OSTREL_WIFI_CHECK_POLICY_INVALID: return "policy_invalid";
    case OSTREL_WIFI_CHECK_THRESHOLD_NOT_MET: return "threshold_not_met";
    case OSTREL_WIFI_CHECK_NO_DESCRIPTOR: return "no_descriptor";
    // From here on the names carry a prefix, because some reasons occur in both families: a
    // refused older set is "rollback" from the check and "install_rollback" from the install.
    case OSTREL_WIFI_INSTALL_BAD_ARGUMENT: return "install_bad_argument";
    case OSTREL_WIFI_INSTALL_NO_MEMORY: return "install_no_memory";
    case OSTREL_WIFI_INSTALL_ROLLBACK: return "install_rollback";
    case OSTREL_WIFI_INSTALL_NOT_A_CONFIG_SET: return "install_not_a_config_set";
    case OSTREL_WIFI_INSTALL_OVERLAP: return "install_overlap";
    case OSTREL_WIFI_INSTALL_BUSY: return "install_busy";
    case OSTREL_WIFI_INSTALL_NO_SPACE: return "install_no_space";
    case OSTREL_WIFI_INSTALL_READ_ONLY: return "install_read_only";
    case OSTREL_WIFI_INSTALL_CANNOT_SWITCH: return "install_cannot_switch";
    case OSTREL_WIFI_INSTALL_CHECK_FAILED: return "install_check_failed";
    case OSTREL_WIFI_INSTALL_IO_ERROR: return "install_io_error";
    case OSTREL_WIFI_INSTALL_FLOOR_UNREADABLE: return "install_floor_unreadable";
    case OSTREL_WIFI_INSTALL_FLOOR_UNWRITABLE: return "install_floor_unwritable";
    case OSTREL_WIFI_INSTALL_NO_PREVIOUS: return "install_no_previous";
    case OSTREL_WIFI_INSTALL_PREVIOUS_INVALID: return "install_previous_invalid";
  }
  // Reached by a number with no case above, as there is no default. Callers must test for null
  // before printing the name, and a new reason needs its own case to get one.
  return nullptr;
}
