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

#include "bench/cpu_time.h"

namespace zelvo::bench {

// The processor that pairs run on: the last one this process may run on
// (the first is where the system's own work tends to go).
int PairProcessor();

// Runs a and b each on a thread of its own, both held to processor cpu and
// started together, and returns when both have ended, with the CPU time of
// each.  An exception of either is raised again after both have ended,
// a's before b's.
std::pair<ThreadTiming, ThreadTiming> RunTogether(int cpu, const std::function<void()>& a,
                                                  const std::function<void()>& b);

}  // namespace zelvo::bench
