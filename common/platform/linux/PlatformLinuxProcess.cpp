// Process start, clocks and the standard streams.

#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <vector>

#include "Platform.h"
#include "PlatformLinuxInternal.h"

namespace tressik::platform {

void InitProcess() {
  setlocale(LC_ALL, "");
  ReloadCharset();
  // A closed pipe or a file-size limit must come back as a failed write with its error,
  // never as a silent death: the exit code has to say what happened.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
}

unsigned UsableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  const int count = CPU_COUNT(&set);
  return count > 0 ? static_cast<unsigned>(count) : 1;
}

std::optional<std::string> EnvironmentVariable(const char* name) {
  const char* value = getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

namespace {

// The process's processors: those of its first thread, which the programs never keep on
// one processor (another thread's own may be narrower).
bool ProcessAffinity(cpu_set_t& set) {
  CPU_ZERO(&set);
  return sched_getaffinity(getpid(), sizeof set, &set) == 0;
}

}  // namespace

std::vector<unsigned> UsableProcessorNumbers() {
  cpu_set_t set;
  std::vector<unsigned> numbers;
  if (!ProcessAffinity(set)) return numbers;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &set)) numbers.push_back(static_cast<unsigned>(cpu));
  }
  return numbers;
}

bool KeepThreadOn(unsigned processor) {
  if (processor >= CPU_SETSIZE) return false;
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(processor, &set);
  return pthread_setaffinity_np(pthread_self(), sizeof set, &set) == 0;
}

bool KeepThreadOnUsableProcessors() {
  cpu_set_t set;
  return ProcessAffinity(set) && pthread_setaffinity_np(pthread_self(), sizeof set, &set) == 0;
}

bool RunsAsAdministrator() {
  return geteuid() == 0;
}

int64_t CurrentTimeMillis() {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

uint32_t HighResolutionCounter() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  const uint64_t nanoseconds =
      static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
  return static_cast<uint32_t>(nanoseconds);
}

bool StdOutIsTerminal() {
  return isatty(STDOUT_FILENO) == 1;
}

OsError WriteStdOut(std::string_view bytes) {
  return posix::WriteAll(STDOUT_FILENO, bytes);
}

void WriteStdErr(std::string_view bytes) {
  (void)posix::WriteAll(STDERR_FILENO, bytes);
}

}  // namespace tressik::platform
