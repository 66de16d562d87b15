#pragma once
// Watching a running child and the locks other processes hold, for tests that stage a
// meeting between two processes: wait until one holds its lock, freeze it there with
// SIGSTOP, let the other one meet it, release it. Nothing here measures time: every wait
// looks at a state again and again until it is reached, with a generous patience that
// fails the test rather than hanging it.

#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <string>

#include "TestSupport.h"

namespace tressik::test {

// How long a stage may take before the test fails: far above anything a slow machine
// needs.
inline constexpr std::chrono::seconds kPatience{180};

enum class Held { kNone, kShared, kExclusive };

// The lock some other open of the file holds, as an open of our own sees it through
// F_OFD_GETLK; kNone also when there is no file at the path.
Held LockHeld(const std::string& path);

// A program run through RunProgram on a thread of its own, so that the test can watch,
// freeze and release it meanwhile. It is addressed through a pidfd and its /proc folder,
// both opened before it can be reaped, so they name this very child however late they
// are used. The destructor kills a child still running and waits for the thread.
class Running {
 public:
  Running(const std::string& program, RunOptions options);
  ~Running();
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;

  int Pid() const { return FPid; }
  // A descriptor of the child's /proc folder (openat() relative to it); reads through it
  // fail once the child has ended.
  int ProcDir() const { return FProcDir; }
  // Ended, collected or not: nothing it held is held any more.
  bool Exited() const;
  // SIGSTOP; returns once the child has stopped (true) or ended (false).
  bool Stop();
  void Continue();
  // Waits for the end: the run's result (rethrows what RunProgram threw).
  RunResult Wait();

 private:
  void Signal(int signal);
  int State(int kinds) const;

  std::future<RunResult> FResult;
  int FPid = -1;
  int FPidfd = -1;
  int FProcDir = -1;
};

// Returns once some process holds a lock of that kind on the file. Throws when the
// program that should take it ends first, or the patience runs out.
void WaitForLock(const Running& program, const std::string& path, Held kind);

// Freezes the program at a moment when it holds a lock of that kind on the file and
// ready() (asked while it stands still, so what it sees stays true) agrees. True: the
// program is stopped there until Continue(). False: it ended first, the window was missed
// and the caller may try again with a new run.
bool FreezeWhen(Running& program, const std::string& path, Held kind,
                const std::function<bool()>& ready);
bool FreezeHolding(Running& program, const std::string& path, Held kind);

// The read position of the stopped program's open file at path (from /proc), or -1 when
// it has none open there.
int64_t ReadPosition(const Running& program, const std::string& path);

// A pipe whose read end becomes a child's standard input (RunOptions::stdinFd): the child
// waits on it until the test opens the gate by closing the write end.
class Gate {
 public:
  Gate();
  ~Gate();
  Gate(const Gate&) = delete;
  Gate& operator=(const Gate&) = delete;
  int ReadEnd() const { return FRead; }
  void Open();

 private:
  int FRead = -1;
  int FWrite = -1;
};

}  // namespace tressik::test
