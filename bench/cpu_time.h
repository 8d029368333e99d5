// The benchmark's CPU times, as the kernel counts them.
#pragma once

#include <sys/resource.h>
#include <sys/time.h>
#include <time.h>

#include <functional>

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

// What a thread spent, in seconds: its CPU time, as the scheduler counts it
// to the nanosecond (its waits are not in it), and that time split between
// user space (its own work) and the kernel (its OS calls), which the kernel
// splits by clock tick.
struct ThreadTiming {
  double cpu = 0, user = 0, system = 0;
  ThreadTiming operator-(const ThreadTiming& before) const {
    return {cpu - before.cpu, user - before.user, system - before.system};
  }
};

// The CPU time of the calling thread so far.
inline ThreadTiming ThisThreadTime() {
  timespec cpu{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
  rusage usage{};
  ::getrusage(RUSAGE_THREAD, &usage);
  return {static_cast<double>(cpu.tv_sec) + static_cast<double>(cpu.tv_nsec) * 1e-9,
          Seconds(usage.ru_utime), Seconds(usage.ru_stime)};
}

// What run costs the calling thread.
inline ThreadTiming ThreadTimeOf(const std::function<void()>& run) {
  const ThreadTiming before = ThisThreadTime();
  run();
  return ThisThreadTime() - before;
}

}  // namespace zelvo::bench
