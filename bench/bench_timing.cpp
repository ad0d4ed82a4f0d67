/*
 * Times several callables against each other on a steady clock. TimeInterleaved first fixes a
 * repetition count for each contender, then collects one sample per contender and round, and
 * reduces the samples to one Timing each. Results keep the order of the contenders, so callers can
 * match them by index.
 */
#include "bench/bench_timing.h"

#include <algorithm>
#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(const std::function<void()>& run, int reps) {
  auto t0 = Clock::now();
  for (int r = 0; r < reps; ++r) run();
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Repetitions for one sample, from a warm-up call and a timed one.
int Calibrate(const std::function<void()>& run, double sampleSeconds) {
  run();
  double once = Seconds(run, 1);
  // The floor of 1e-8 s bounds the count, to about 400,000 for 0.004 s; a call longer than the
  // sample still runs once.
  return std::max(1, static_cast<int>(sampleSeconds / std::max(once, 1e-8)));
}

// Needs at least one sample. With 15, the sorted indices are 3, 7 and 11 for quartile, median and
// quartile.
Timing Summarize(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  size_t n = samples.size();
  double median = samples[n / 2];
  double iqr = samples[(3 * n) / 4] - samples[n / 4];
  return {median, median > 0 ? iqr / 2 / median : 0, samples.front()};
}

}  // namespace

std::vector<Timing> TimeInterleaved(const std::vector<Contender>& contenders, int rounds, double sampleSeconds) {
  size_t k = contenders.size();
  std::vector<int> reps(k);
  for (size_t i = 0; i < k; ++i) reps[i] = Calibrate(contenders[i].run, sampleSeconds);
  std::vector<std::vector<double>> samples(k);
  for (int round = 0; round < rounds; ++round) {
    for (size_t j = 0; j < k; ++j) {
      // With three contenders, round 1 runs them as 1, 2, 0.
      size_t i = (j + static_cast<size_t>(round)) % k;
      samples[i].push_back(Seconds(contenders[i].run, reps[i]) / reps[i]);
    }
  }
  std::vector<Timing> out;
  for (auto& s : samples) out.push_back(Summarize(std::move(s)));
  return out;
}
