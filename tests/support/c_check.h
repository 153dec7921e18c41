/* The one assertion of the plain-C test programs: a failed check names its
 * place and condition on stderr and counts in failures, which the program
 * turns into its exit status. */
#ifndef TESTS_SUPPORT_C_CHECK_H_
#define TESTS_SUPPORT_C_CHECK_H_

#include <stdio.h>

static int failures;

#define CHECK(cond)                                                            \
  do {                                                                         \
    if (!(cond)) {                                                             \
      fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      ++failures;                                                              \
    }                                                                          \
  } while (0)

#endif /* TESTS_SUPPORT_C_CHECK_H_ */
