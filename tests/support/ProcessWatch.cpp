// Children run on threads of their own, watched through pidfds, /proc and lock probes.
#include "ProcessWatch.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <thread>

namespace tressik::test {

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void Fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

// Through syscall(): the C library's own declarations lack C linkage in some versions.
int PidfdOpen(int pid) {
  return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}
int PidfdSendSignal(int pidfd, int signal) {
  return static_cast<int>(syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0));
}

void Pause() {
  // Between two looks at another process's state; the look decides, not the pause.
  std::this_thread::sleep_for(std::chrono::microseconds(100));
}

struct Handles {
  int pid = -1;
  int pidfd = -1;
  int procDir = -1;
};

}  // namespace

Held LockHeld(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return Held::kNone;
  struct flock probe {};
  probe.l_type = F_WRLCK;  // conflicts with every lock, so any lock is reported
  probe.l_whence = SEEK_SET;
  const int rc = fcntl(fd, F_OFD_GETLK, &probe);
  close(fd);
  if (rc != 0) Fail("F_OFD_GETLK " + path);
  if (probe.l_type == F_UNLCK) return Held::kNone;
  return probe.l_type == F_RDLCK ? Held::kShared : Held::kExclusive;
}

// --- Running ---

Running::Running(const std::string& program, RunOptions options) {
  auto started = std::make_shared<std::promise<Handles>>();
  std::future<Handles> handles = started->get_future();
  // On RunProgram's thread, before it can collect the child: the number is still this
  // child's.
  options.onStart = [started](int pid) {
    Handles opened{pid, PidfdOpen(pid), -1};
    opened.procDir =
        open(("/proc/" + std::to_string(pid)).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    started->set_value(opened);
  };
  FResult =
      std::async(std::launch::async, [program, options] { return RunProgram(program, options); });
  while (handles.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
    if (FResult.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
      FResult.get();  // rethrows why it never started
      throw std::runtime_error("never started: " + program);
    }
  }
  const Handles opened = handles.get();
  FPid = opened.pid;
  FPidfd = opened.pidfd;
  FProcDir = opened.procDir;
  if (FPidfd < 0 || FProcDir < 0) {
    // Without them the child cannot be watched; the destructor still waits for it.
    throw std::runtime_error("cannot watch the child of " + program);
  }
}

Running::~Running() {
  if (FResult.valid() && FPidfd >= 0 && !Exited()) {
    Signal(SIGKILL);
    Signal(SIGCONT);
  }
  if (FResult.valid()) FResult.wait();
  if (FPidfd >= 0) close(FPidfd);
  if (FProcDir >= 0) close(FProcDir);
}

bool Running::Exited() const {
  return State(WEXITED) != 0;
}

bool Running::Stop() {
  Signal(SIGSTOP);
  const auto deadline = Clock::now() + kPatience;
  while (Clock::now() < deadline) {
    const int code = State(WSTOPPED | WEXITED);
    if (code != 0) return code == CLD_STOPPED;
    Pause();
  }
  throw std::runtime_error("a stopped child never reported its stop");
}

void Running::Continue() {
  Signal(SIGCONT);
}

RunResult Running::Wait() {
  return FResult.get();
}

void Running::Signal(int signal) {
  // ESRCH: it has ended, and the signal has nothing left to do.
  if (PidfdSendSignal(FPidfd, signal) != 0 && errno != ESRCH) Fail("pidfd_send_signal");
}

// The si_code of a change of the kinds asked for, or 0 for none yet. WNOWAIT leaves the
// exit for RunProgram to collect; a child it has already collected counts as exited.
int Running::State(int kinds) const {
  siginfo_t info{};
  if (waitid(P_PIDFD, static_cast<id_t>(FPidfd), &info, kinds | WNOHANG | WNOWAIT) != 0) {
    if (errno == ECHILD) return CLD_EXITED;
    Fail("waitid");
  }
  return info.si_pid == 0 ? 0 : info.si_code;
}

// --- Staging ---

void WaitForLock(const Running& program, const std::string& path, Held kind) {
  const auto deadline = Clock::now() + kPatience;
  while (LockHeld(path) != kind) {
    if (program.Exited()) throw std::runtime_error("ended without holding " + path);
    if (Clock::now() > deadline) throw std::runtime_error("no lock seen on " + path);
    Pause();
  }
}

bool FreezeWhen(Running& program, const std::string& path, Held kind,
                const std::function<bool()>& ready) {
  const auto deadline = Clock::now() + kPatience;
  while (Clock::now() < deadline) {
    if (program.Exited()) return false;
    if (LockHeld(path) != kind) {
      Pause();
      continue;
    }
    if (!program.Stop()) return false;
    if (LockHeld(path) == kind && ready()) return true;
    program.Continue();
    Pause();
  }
  throw std::runtime_error("never caught holding " + path);
}

bool FreezeHolding(Running& program, const std::string& path, Held kind) {
  return FreezeWhen(program, path, kind, [] { return true; });
}

int64_t ReadPosition(const Running& program, const std::string& path) {
  const std::string proc = "/proc/" + std::to_string(program.Pid());
  std::error_code error;
  for (const auto& fd : std::filesystem::directory_iterator(proc + "/fd", error)) {
    std::error_code ignored;
    if (std::filesystem::read_symlink(fd.path(), ignored) != path) continue;
    // "pos:" comes first, then more "key: number" lines.
    std::ifstream info(proc + "/fdinfo/" + fd.path().filename().string());
    std::string key;
    int64_t value = -1;
    if (info >> key >> value && key == "pos:") return value;
  }
  return -1;
}

// --- Gate ---

Gate::Gate() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) Fail("pipe2");
  FRead = fds[0];
  FWrite = fds[1];
}

Gate::~Gate() {
  Open();
  if (FRead >= 0) close(FRead);
}

void Gate::Open() {
  if (FWrite >= 0) close(FWrite);
  FWrite = -1;
}

}  // namespace tressik::test
