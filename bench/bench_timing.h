// Interleaved timing: every contender is timed once per round, in an order that rotates
// from round to round, so that a load that comes and goes on the machine falls on all of
// them alike. The figures are the median over the rounds, the spread around it and the
// fastest round.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct Contender {
  std::string name;
  std::function<void()> run;  // one complete call, e.g. one whole decompression
};

struct Timing {
  double seconds;  // median seconds per call
  double spread;   // half the interquartile range, as a fraction of the median
  double fastest;  // the smallest sample, seconds per call
};

// Each sample repeats a call often enough to last about SampleSeconds.
std::vector<Timing> TimeInterleaved(const std::vector<Contender>& contenders, int rounds = 15,
                                    double sampleSeconds = 0.004);
