// The median of the benchmark's samples.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace zelvo::bench {

// The middle value of values, the mean of the two middle ones for an even
// count.  REQUIRES: values is not empty.
inline double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace zelvo::bench
