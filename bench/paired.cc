/*
 * Registers cases whose variants are timed inside one benchmark loop, then turned into counters.
 * The variant list is built on a case's first run and shared by its later repetitions. A wrong
 * answer sets a flag for the whole process, which main() reads once the benchmarks have run.
 */
#include "paired.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <utility>

namespace bench {
namespace {

bool wrong_answer = false;

}  // namespace

bool any_wrong_answer() { return wrong_answer; }

// Needs at least one variant, since the rotation divides by their count.
void run_paired(benchmark::State& state, const std::vector<Variant>& variants) {
  using Clock = std::chrono::steady_clock;
  const size_t count = variants.size();
  std::vector<double> seconds(count, 0.0);
  size_t first = 0;
  for (auto _ : state) {
    for (size_t k = 0; k < count; ++k) {
      // With three variants the order is 0 1 2, then 1 2 0, then 2 0 1.
      const size_t v = (first + k) % count;
      const Clock::time_point start = Clock::now();
      const bool right = variants[v].call();
      seconds[v] += std::chrono::duration<double>(Clock::now() - start).count();
      if (!right) {
        wrong_answer = true;
        state.SkipWithError((variants[v].name + " gave a wrong answer").c_str());
        // Leaves before the counters are set, so a failed case reports no ratios.
        return;
      }
    }
    first = (first + 1) % count;
  }
  const double calls = static_cast<double>(state.iterations());
  for (size_t v = 0; v < count; ++v) {
    state.counters[variants[v].name + "_us"] = seconds[v] / calls * 1e6;
    // Totals of 0.5 s for the first variant and 0.4 s for this one give 1.25: above 1, the first
    // is slower.
    if (v > 0) state.counters["vs_" + variants[v].name] = seconds[0] / seconds[v];
  }
}

void add_paired_case(const std::string& name, std::function<std::vector<Variant>()> make_variants) {
  // The variants are made on first run, so that a filtered-out case makes no files.
  auto variants = std::make_shared<std::vector<Variant>>();
  benchmark::RegisterBenchmark(name.c_str(),
                               [variants, make_variants](benchmark::State& state) {
                                 if (variants->empty()) *variants = make_variants();
                                 run_paired(state, *variants);
                               })
      ->ComputeStatistics(
          "min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
      ->ComputeStatistics(
          "max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); })
      ->Unit(benchmark::kMicrosecond);
}

}  // namespace bench
