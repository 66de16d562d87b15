// Preloaded by bench/memory.sh: the checker sees as many processors as
// TRESSIK_SHOWN_PROCESSORS says (0 to N - 1) and its threads' placement is accepted
// without moving them, while the process stays on the processors taskset gave it. A run
// so starts every thread and makes every buffer that a run on N processors makes, without
// touching processors that other measurements use: the peak memory of that run, not its
// speed.

#include <pthread.h>
#include <sched.h>

#include <cstdlib>

extern "C" {

int sched_getaffinity(pid_t, size_t size, cpu_set_t* set) {
  const char* shown = std::getenv("TRESSIK_SHOWN_PROCESSORS");
  const int count = shown != nullptr ? std::atoi(shown) : 1;
  CPU_ZERO_S(size, set);
  for (int cpu = 0; cpu < count; ++cpu) CPU_SET_S(static_cast<size_t>(cpu), size, set);
  return 0;
}

int pthread_setaffinity_np(pthread_t, size_t, const cpu_set_t*) {
  return 0;
}

}  // extern "C"
