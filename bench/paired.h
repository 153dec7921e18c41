// One benchmark case as a paired, interleaved measurement: its variants (the
// library call first, then its floors) run call by call in rotating order,
// each call timed on its own, so that drift in the machine's speed moves
// every variant alike. Reported per repetition: "<variant>_us", the mean
// time of one call, and "vs_<variant>", the first variant's total time over
// that variant's (the ratio the tables show).
#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <vector>

namespace bench {

struct Variant {
  std::string name;            // "library", "contract", "unconstrained", ...
  std::function<bool()> call;  // false: a wrong answer, which stops the case
};

void run_paired(benchmark::State& state, const std::vector<Variant>& variants);

// Whether some variant gave a wrong answer: the binary then exits non-zero,
// so that its smoke run fails.
bool any_wrong_answer();

// Registers a case run by run_paired, reporting the median of its
// repetitions with their min and max.
void add_paired_case(const std::string& name, std::function<std::vector<Variant>()> make_variants);

}  // namespace bench
