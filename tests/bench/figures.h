// What the window benchmarks print of their timed runs.
#pragma once

#include <algorithm>
#include <vector>

namespace bench {

// The middle of the runs, the upper one of an even count.
inline double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace bench
