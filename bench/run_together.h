// Two runs at once on one processor, each timed by its own thread's CPU time.
//
// On a shared machine the speed of a processor moves by a fifth from one
// tenth of a second to the next, and by as much over minutes.  Runs made one
// after the other each meet a speed of their own; two runs made at once on
// one processor take turns every few milliseconds, so whatever the machine
// does falls on both alike, and the ratio of their CPU times is what one
// costs against the other.
#pragma once

#include <functional>
#include <utility>

namespace zelvo::bench {

// What a run's thread spent, in seconds: its CPU time, as the scheduler
// counts it to the nanosecond (its waits are not in it), and that time
// split between user space (its own work) and the kernel (its OS calls),
// which the kernel splits by clock tick.
struct ThreadTiming {
  double cpu = 0, user = 0, system = 0;
  ThreadTiming operator-(const ThreadTiming& before) const {
    return {cpu - before.cpu, user - before.user, system - before.system};
  }
};

// The processor that pairs run on: the last one this process may run on
// (the first is where the system's own work tends to go).
int PairProcessor();

// Runs a and b each on a thread of its own, both held to processor cpu and
// started together, and returns when both have ended, with the CPU time of
// each.  An exception of either is raised again after both have ended,
// a's before b's.
std::pair<ThreadTiming, ThreadTiming> RunTogether(int cpu, const std::function<void()>& a,
                                                  const std::function<void()>& b);

// The CPU time of the calling thread so far.
ThreadTiming ThisThreadTime();

}  // namespace zelvo::bench
