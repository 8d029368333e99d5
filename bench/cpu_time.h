// The benchmark's CPU times, as the kernel counts them.
#pragma once

#include <sys/resource.h>
#include <sys/time.h>

namespace zelvo::bench {

inline double Seconds(const timeval& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
}

// The CPU time of the whole process so far, user and kernel, every thread
// included: what a run costs apart from its waits.
inline double ProcessCpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
}

}  // namespace zelvo::bench
