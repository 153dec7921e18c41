// The benchmark binary: every *_bench.cc registers its cases; run them
// with --benchmark_repetitions and --benchmark_enable_random_interleaving
// so that each case's repetitions are spread over the session (bench/run).

#include <benchmark/benchmark.h>

#include "fixture.h"
#include "ostrel_wifi_firmware_config.h"
#include "paired.h"

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // Lines are formatted as in any use, then dropped.
  set_ostrel_wifi_log_sink([](int, const char*, const char*) {});
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  bench::remove_fixtures();
  return bench::any_wrong_answer() ? 1 : 0;
}
