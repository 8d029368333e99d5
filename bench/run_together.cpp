/*
 * Times two functions while they compete for one processor, each in its own thread. Each thread
 * pins itself, waits for the other at a latch, then runs under ThreadTimeOf, which counts that
 * thread's CPU time alone. Results and exceptions are kept per thread and read after both are
 * joined.
 */
#include "bench/run_together.h"

#include <pthread.h>
#include <sched.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <latch>
#include <stdexcept>
#include <string>
#include <thread>

namespace zelvo::bench {

int PairProcessor() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) {
    throw std::runtime_error(std::string("sched_getaffinity: ") + std::strerror(errno));
  }
  // Searches downwards, so the highest-numbered allowed processor is chosen.
  for (int cpu = CPU_SETSIZE - 1; cpu >= 0; --cpu) {
    if (CPU_ISSET(cpu, &allowed)) return cpu;
  }
  throw std::runtime_error("this process may run on no processor");
}

std::pair<ThreadTiming, ThreadTiming> RunTogether(int cpu, const std::function<void()>& a,
                                                  const std::function<void()>& b) {
  struct Side {
    const std::function<void()>& run;
    ThreadTiming timing{};
    std::exception_ptr error;
  };
  Side sides[2] = {{a, {}, nullptr}, {b, {}, nullptr}};
  // Both are on the processor before either starts.
  std::latch held(2);
  auto side = [&](Side& s) {
    try {
      cpu_set_t one;
      CPU_ZERO(&one);
      CPU_SET(cpu, &one);
      if (const int err = ::pthread_setaffinity_np(::pthread_self(), sizeof one, &one); err != 0) {
        // Counts down for this thread even though it gives up; otherwise the other would wait at
        // the latch for ever.
        held.count_down();
        throw std::runtime_error("cannot hold a run to processor " + std::to_string(cpu) + ": " +
                                 std::strerror(err));
      }
      held.arrive_and_wait();
      s.timing = ThreadTimeOf(s.run);
    } catch (...) {
      s.error = std::current_exception();
    }
  };
  {
    std::jthread first(side, std::ref(sides[0]));
    std::jthread second(side, std::ref(sides[1]));
  }
  // If both sides failed, the error of a is the one thrown.
  for (const Side& s : sides) {
    if (s.error) std::rethrow_exception(s.error);
  }
  return {sides[0].timing, sides[1].timing};
}

}  // namespace zelvo::bench
