// Runs a built program as a child process with a chosen environment, current folder and
// standard streams, and collects its exit status and exact output bytes.
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <stdexcept>

#include "TestSupport.h"

extern char** environ;

namespace tressik::test {

namespace {

[[noreturn]] void Fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

// Both ends close on exec; the child dup2()s what it needs onto 0, 1 and 2.
struct Pipe {
  int read = -1;
  int write = -1;
  Pipe() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) Fail("pipe2");
    read = fds[0];
    write = fds[1];
  }
  ~Pipe() {
    CloseRead();
    CloseWrite();
  }
  void CloseRead() {
    if (read >= 0) close(read);
    read = -1;
  }
  void CloseWrite() {
    if (write >= 0) close(write);
    write = -1;
  }
};

// The environment block is built before fork(): the child only calls async-signal-safe
// functions.
std::vector<std::string> BuildEnvironment(const RunOptions& options) {
  std::map<std::string, std::string> variables;
  for (char** entry = environ; *entry; ++entry) {
    const std::string text(*entry);
    const auto eq = text.find('=');
    if (eq != std::string::npos) variables[text.substr(0, eq)] = text.substr(eq + 1);
  }
  for (const auto& [name, value] : options.env) {
    if (value) {
      variables[name] = *value;
    } else {
      variables.erase(name);
    }
  }
  std::vector<std::string> block;
  for (const auto& [name, value] : variables) block.push_back(name + "=" + value);
  return block;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (auto& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

[[noreturn]] void ChildFail() {
  _exit(127);
}

void SetUpChildStdout(const RunOptions& options, int outWrite) {
  switch (options.stdoutMode) {
    case StdoutMode::kCapture:
    case StdoutMode::kBrokenPipe:
    case StdoutMode::kTerminal:
    case StdoutMode::kNonBlockingFullPipe:
      if (dup2(outWrite, 1) < 0) ChildFail();
      break;
    case StdoutMode::kClosed:
      close(1);
      break;
    case StdoutMode::kGiven:
      if (dup2(options.stdoutFd, 1) < 0) ChildFail();
      break;
    case StdoutMode::kDevFull:
    case StdoutMode::kFile: {
      const bool full = options.stdoutMode == StdoutMode::kDevFull;
      const int fd = full ? open("/dev/full", O_WRONLY)
                          : open(options.stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0 || dup2(fd, 1) < 0) ChildFail();
      if (fd != 1) close(fd);
      break;
    }
  }
}

[[noreturn]] void RunChild(const RunOptions& options, const std::string& program, char** argv,
                           char** envp, int inRead, int outWrite, int errWrite) {
  // The test process may ignore SIGPIPE; the child starts with the default, like any
  // program started from a shell.
  signal(SIGPIPE, SIG_DFL);
  if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) ChildFail();
  if (options.addressSpaceLimit != 0) {
    const rlimit limit{options.addressSpaceLimit, options.addressSpaceLimit};
    if (setrlimit(RLIMIT_AS, &limit) != 0) ChildFail();
  }
  if (inRead >= 0) {
    if (dup2(inRead, 0) < 0) ChildFail();
  } else {
    const int null = open("/dev/null", O_RDONLY);
    if (null < 0 || dup2(null, 0) < 0) ChildFail();
    if (null != 0) close(null);
  }
  if (dup2(errWrite, 2) < 0) ChildFail();
  SetUpChildStdout(options, outWrite);
  execve(program.c_str(), argv, envp);
  ChildFail();
}

// A new pseudo-terminal with its default line discipline: both sides, closed on exec.
void OpenTerminal(int& master, int& slave) {
  master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0) Fail("posix_openpt");
  char name[256];
  if (grantpt(master) != 0 || unlockpt(master) != 0 || ptsname_r(master, name, sizeof name) != 0) {
    Fail("pseudo-terminal");
  }
  slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave < 0) Fail("open " + std::string(name));
}

double Now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Feeds stdin and drains stdout and stderr together, so that a child that writes much
// never blocks on a full pipe while we wait on the other one.
void Pump(Pipe& in, std::string_view input, Pipe& out, Pipe& err, RunResult& result, pid_t child,
          int killAfterSeconds) {
  const double deadline = Now() + killAfterSeconds;
  std::size_t fed = 0;
  if (input.empty()) in.CloseWrite();
  while (in.write >= 0 || out.read >= 0 || err.read >= 0) {
    pollfd fds[3] = {{in.write, POLLOUT, 0}, {out.read, POLLIN, 0}, {err.read, POLLIN, 0}};
    const int ready = poll(fds, 3, 1000);
    if (ready < 0 && errno != EINTR) Fail("poll");
    if (Now() > deadline && !result.timedOut) {
      result.timedOut = true;
      kill(child, SIGKILL);
    }
    if (ready <= 0) continue;
    if (fds[0].revents) {
      const ssize_t n = write(in.write, input.data() + fed, input.size() - fed);
      if (n > 0) fed += static_cast<std::size_t>(n);
      if (n < 0 || fed == input.size()) in.CloseWrite();
    }
    char buffer[65536];
    for (auto [pollIndex, pipe, sink] :
         {std::tuple{1, &out, &result.out}, std::tuple{2, &err, &result.err}}) {
      if (!fds[pollIndex].revents) continue;
      const ssize_t n = read(pipe->read, buffer, sizeof buffer);
      if (n > 0) {
        sink->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        pipe->CloseRead();
      }
    }
    // The child's standard error closes when it ends: then the terminal may end too.
    if (err.read < 0) out.CloseWrite();
  }
}

// True while one of the child's threads sleeps in poll(), which the checker calls only to
// wait for room in its output: a write too large for the room left (a short one is never
// split) meets a pipe that is full for it, however many bytes the pipe still takes. Any
// thread may be the one writing: the one that decides the entries.
bool WaitsForRoom(pid_t child) {
  std::error_code error;
  const std::filesystem::path tasks = "/proc/" + std::to_string(child) + "/task";
  for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
    const int fd = open((task.path() / "wchan").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    char name[64] = {};
    const ssize_t n = read(fd, name, sizeof name - 1);
    close(fd);
    if (n > 0 && std::strstr(name, "poll") != nullptr) return true;
  }
  return false;
}

// Reads nothing of the child's standard output until the pipe is full (or too full for
// the child's next write) or the child has ended (its standard error, drained meanwhile,
// closes then).
void HoldUntilFullOrEnded(Pipe& out, Pipe& err, RunResult& result, pid_t child) {
  const int capacity = fcntl(out.read, F_GETPIPE_SZ);
  if (capacity < 0) Fail("F_GETPIPE_SZ");
  for (;;) {
    int held = 0;
    if (ioctl(out.read, FIONREAD, &held) != 0) Fail("FIONREAD");
    if (held >= capacity || (held > 0 && WaitsForRoom(child)) || err.read < 0) return;
    pollfd watched{err.read, POLLIN, 0};
    // The timeout only looks at the pipe again; nothing is measured.
    if (poll(&watched, 1, 50) <= 0) continue;
    char buffer[4096];
    const ssize_t n = read(err.read, buffer, sizeof buffer);
    if (n > 0) {
      result.err.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      err.CloseRead();
    }
  }
}

void Wait(pid_t child, RunResult& result) {
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) Fail("waitpid");
  }
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.termSignal = WTERMSIG(status);
}

}  // namespace

int FirstProcessor() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 0;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &set)) return cpu;
  }
  return 0;
}

RunResult RunProgram(const std::string& program, const RunOptions& options) {
  std::vector<std::string> argTexts{options.argv0.empty() ? program : options.argv0};
  argTexts.insert(argTexts.end(), options.args.begin(), options.args.end());
  std::vector<std::string> envTexts = BuildEnvironment(options);
  std::vector<char*> argv = Pointers(argTexts);
  std::vector<char*> envp = Pointers(envTexts);

  Pipe in, out, err;
  // Nobody will ever read: every write of the child fails with EPIPE, from the first on.
  if (options.stdoutMode == StdoutMode::kBrokenPipe) out.CloseRead();
  if (options.stdoutMode == StdoutMode::kTerminal) {
    // The terminal's master side takes the place of the pipe's read end, its other side
    // that of the write end.
    out.CloseRead();
    out.CloseWrite();
    OpenTerminal(out.read, out.write);
  }
  if (options.stdoutMode == StdoutMode::kNonBlockingFullPipe) {
    // One page fills with the first piece the child writes; the flag is the open file's,
    // so the child's standard output carries it.
    if (fcntl(out.write, F_SETPIPE_SZ, 4096) < 0) Fail("F_SETPIPE_SZ");
    if (fcntl(out.write, F_SETFL, O_NONBLOCK) != 0) Fail("F_SETFL");
  }
  // Writing to a child that has gone must not kill the test process.
  signal(SIGPIPE, SIG_IGN);

  const pid_t child = fork();
  if (child < 0) Fail("fork");
  if (child == 0) {
    const int stdinFd =
        options.stdinFd >= 0 ? options.stdinFd : (options.stdinBytes.empty() ? -1 : in.read);
    RunChild(options, program, argv.data(), envp.data(), stdinFd, out.write, err.write);
  }
  if (options.onStart) options.onStart(static_cast<int>(child));
  in.CloseRead();
  // A terminal reports the end (EIO) only once no side of it is open; we keep ours until
  // the child is gone, so that reading never races the child's start.
  if (options.stdoutMode != StdoutMode::kTerminal) out.CloseWrite();
  err.CloseWrite();
  if (options.stdoutMode != StdoutMode::kCapture && options.stdoutMode != StdoutMode::kTerminal &&
      options.stdoutMode != StdoutMode::kNonBlockingFullPipe) {
    out.CloseRead();
  }

  RunResult result;
  if (options.stdoutMode == StdoutMode::kNonBlockingFullPipe)
    HoldUntilFullOrEnded(out, err, result, child);
  Pump(in, options.stdinFd >= 0 ? std::string_view() : options.stdinBytes, out, err, result, child,
       options.killAfterSeconds);
  Wait(child, result);
  return result;
}

}  // namespace tressik::test
