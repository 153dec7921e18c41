/* Times two commands against each other, the way a fair comparison of
 * processes needs: after warm-up runs, A and B run alternately (ABBA...,
 * so that neither always runs first), and the figure is the median of the
 * per-pair ratios, which cancels drift in the machine's speed over the
 * session. Standard output of the commands is discarded; a command that
 * fails stops the measurement.
 *
 *   pair PAIRS WARMUP A-COMMAND... -- B-COMMAND...
 *
 * Prints one line: the median wall times of A and B in seconds, the median
 * of the ratios A/B, its first and third quartiles, and the peak resident
 * memory of A and B in KiB (the largest over all runs). */

#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>

extern char** environ;

struct run {
  double seconds;
  long peak_kib;
};

static struct run run_once(char** argv, const posix_spawn_file_actions_t* actions) {
  struct timespec start, end;
  clock_gettime(CLOCK_MONOTONIC, &start);
  pid_t pid;
  const int err = posix_spawnp(&pid, argv[0], actions, NULL, argv, environ);
  if (err != 0) {
    fprintf(stderr, "pair: cannot run %s: %s\n", argv[0], strerror(err));
    exit(2);
  }
  int status;
  struct rusage usage;
  while (wait4(pid, &status, 0, &usage) == -1) {
    if (errno != EINTR) {
      perror("pair: wait4");
      exit(2);
    }
  }
  clock_gettime(CLOCK_MONOTONIC, &end);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fprintf(stderr, "pair: %s failed (status %d)\n", argv[0], status);
    exit(2);
  }
  struct run r = {(double)(end.tv_sec - start.tv_sec) + (double)(end.tv_nsec - start.tv_nsec) / 1e9,
                  usage.ru_maxrss};
  return r;
}

static int by_value(const void* a, const void* b) {
  const double x = *(const double*)a, y = *(const double*)b;
  return (x > y) - (x < y);
}

/* The q-quantile of n sorted values, interpolated. */
static double quantile(const double* sorted, int n, double q) {
  const double at = q * (n - 1);
  const int i = (int)at;
  return i + 1 < n ? sorted[i] + (at - i) * (sorted[i + 1] - sorted[i]) : sorted[i];
}

int main(int argc, char** argv) {
  if (argc < 6) {
    fprintf(stderr, "usage: pair PAIRS WARMUP A-COMMAND... -- B-COMMAND...\n");
    return 2;
  }
  const int pairs = atoi(argv[1]), warmup = atoi(argv[2]);
  char** a = argv + 3;
  char** b = NULL;
  for (char** p = a; *p != NULL; ++p) {
    if (strcmp(*p, "--") == 0) {
      *p = NULL;
      b = p + 1;
      break;
    }
  }
  if (pairs < 1 || warmup < 0 || b == NULL || *a == NULL || *b == NULL) {
    fprintf(stderr, "pair: give PAIRS >= 1, WARMUP >= 0 and two commands split by --\n");
    return 2;
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);

  for (int i = 0; i < warmup; ++i) {
    run_once(a, &actions);
    run_once(b, &actions);
  }
  double* ta = malloc(sizeof(double) * pairs);
  double* tb = malloc(sizeof(double) * pairs);
  double* ratio = malloc(sizeof(double) * pairs);
  if (ta == NULL || tb == NULL || ratio == NULL) return 2;
  long peak_a = 0, peak_b = 0;
  for (int i = 0; i < pairs; ++i) {
    struct run ra, rb;
    if (i % 2 == 0) {
      ra = run_once(a, &actions);
      rb = run_once(b, &actions);
    } else {
      rb = run_once(b, &actions);
      ra = run_once(a, &actions);
    }
    ta[i] = ra.seconds;
    tb[i] = rb.seconds;
    ratio[i] = ra.seconds / rb.seconds;
    if (ra.peak_kib > peak_a) peak_a = ra.peak_kib;
    if (rb.peak_kib > peak_b) peak_b = rb.peak_kib;
  }
  qsort(ta, pairs, sizeof *ta, by_value);
  qsort(tb, pairs, sizeof *tb, by_value);
  qsort(ratio, pairs, sizeof *ratio, by_value);
  printf("%.6f %.6f %.4f %.4f %.4f %ld %ld\n", quantile(ta, pairs, 0.5), quantile(tb, pairs, 0.5),
         quantile(ratio, pairs, 0.5), quantile(ratio, pairs, 0.25), quantile(ratio, pairs, 0.75),
         peak_a, peak_b);
  free(ta);
  free(tb);
  free(ratio);
  posix_spawn_file_actions_destroy(&actions);
  return 0;
}
