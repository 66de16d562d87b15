// A library that process tests preload (LD_PRELOAD) into the checker to make one system
// call fail the way a hostile or unusual host makes it fail, where no file mode or mount
// can stage it for an ordinary test:
//
//   TRESSIK_FAULT_LOCK=N      every F_OFD_SETLK fails with error number N (ENOLCK for a
//                             file system without locks, EIO for a lock that broke)
//   TRESSIK_FAULT_SELF_EXE=N  reading the link /proc/self/exe fails with error number N
//                             (ENOENT for a host without /proc)
//   TRESSIK_FAULT_TMPFILE=N   opening an unnamed file (O_TMPFILE) fails with error number N
//                             (EOPNOTSUPP for a file system without them)
//   TRESSIK_FAULT_KILL_AT_FSYNC=1  the process kills itself (SIGKILL) when it first flushes
//                             a file to disk: a crash in the middle of a save
//   TRESSIK_FAULT_TAKE_NEW_TEMP=1  the first temporary file that a save creates under a
//                             name loses that name at once, as another save's clean-up
//                             could remove it in the moment before it is locked
//   TRESSIK_FAULT_READ_FAIL=NAME  every read of a file whose path ends in "/NAME" fails
//                             with EIO once its first bytes are read: a disk that fails
//                             in the middle of a file
//   TRESSIK_FAULT_OPENAT2=N   every openat2 call fails with error number N (EINVAL for a
//                             kernel that does not know a flag, ENOSYS for one without
//                             the call, EPERM for a system call filter): the checker
//                             opens every file the held way
//   TRESSIK_FAULT_STALL_READ=NAME  every read of a file whose path ends in "/NAME" waits
//                             first until standard input ends: a disk that hangs, for
//                             as long as the test holds its end of that pipe open (a
//                             read that must not wait, RWF_NOWAIT, finds nothing in
//                             memory: EAGAIN at once)
//
// A listed file swapped for something else at a chosen point, the way a user who may
// write its folder can swap it at any moment (the replacement, a link or a FIFO, is made
// by the test beforehand and renamed over the file, once):
//   TRESSIK_FAULT_SWAP_PATH=P   the file swapped (a full path without links)
//   TRESSIK_FAULT_SWAP_WITH=R   what takes its name
//   TRESSIK_FAULT_SWAP_AT=look  right after the first look at P's type: a stat of P, an
//                               open of P that opens nothing (O_PATH), or one that opens
//                               only a regular file (openat2 with OPENAT2_REGULAR)
//   TRESSIK_FAULT_SWAP_AT=close right after the first descriptor that read P is closed
//                               (the digest's end)
//   TRESSIK_FAULT_REWRITE=P     right after the first read from P: its first byte is
//                               overwritten and its last-write time put back, the way a
//                               writer who hides its change leaves the file
//   TRESSIK_FAULT_OPEN_LOG=L    every open that succeeds appends a line to L: how it was
//                               opened ("path" for O_PATH, "read", "write", "regular"
//                               for a read by an open that opens only a regular file),
//                               the type of what it reached ("file", "fifo", "block",
//                               "char", "dir", "other") and the full path, e.g.
//                               "read file /srv/a.bak"; an openat2 that
//                               TRESSIK_FAULT_OPENAT2 fails is "refused none" and its
//                               path as given
//
// Without these variables every call passes straight through.
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int FaultFrom(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr ? std::atoi(value) : 0;
}

template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

int Fcntl(const char* name, int fd, int cmd, void* argument) {
  if (cmd == F_OFD_SETLK) {
    if (const int fault = FaultFrom("TRESSIK_FAULT_LOCK"); fault != 0) {
      errno = fault;
      return -1;
    }
  }
  using Real = int (*)(int, int, ...);
  static const Real real = Next<Real>(name);
  return real(fd, cmd, argument);
}

// --- Swaps and the open log ---
// Raw system calls only here: the hooks below must not meet themselves.

// The full path the descriptor leads to, or "" when it cannot be told.
std::string PathOf(int fd) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char target[4096];
  const long length = syscall(SYS_readlinkat, AT_FDCWD, link, target, sizeof target - 1);
  return length > 0 ? std::string(target, static_cast<size_t>(length)) : std::string();
}

bool IsVariable(const char* variable, const char* value) {
  const char* set = std::getenv(variable);
  return set != nullptr && std::strcmp(set, value) == 0;
}

bool NamesSwappedFile(const std::string& path) {
  const char* swapped = std::getenv("TRESSIK_FAULT_SWAP_PATH");
  return swapped != nullptr && path == swapped;
}

// The swap at the point the test chose, once in the process's life.
void SwapIfAt(const char* point) {
  static std::atomic<bool> done{false};
  if (!IsVariable("TRESSIK_FAULT_SWAP_AT", point)) return;
  const char* with = std::getenv("TRESSIK_FAULT_SWAP_WITH");
  const char* path = std::getenv("TRESSIK_FAULT_SWAP_PATH");
  if (with == nullptr || path == nullptr || done.exchange(true)) return;
  syscall(SYS_renameat, AT_FDCWD, with, AT_FDCWD, path);
}

const char* TypeName(mode_t mode) {
  if (S_ISREG(mode)) return "file";
  if (S_ISFIFO(mode)) return "fifo";
  if (S_ISBLK(mode)) return "block";
  if (S_ISCHR(mode)) return "char";
  if (S_ISDIR(mode)) return "dir";
  return "other";
}

// The open flag of openat2 that opens only a regular file (newer than some headers).
constexpr uint64_t kOpenRegular = uint64_t{1} << 32;

// One line of the open log, when there is one.
void LogLine(const std::string& line) {
  const char* log = std::getenv("TRESSIK_FAULT_OPEN_LOG");
  if (log == nullptr) return;
  const long out =
      syscall(SYS_openat, AT_FDCWD, log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (out < 0) return;
  // One write per line: lines of several threads never mix.
  (void)!syscall(SYS_write, out, line.data(), line.size());
  syscall(SYS_close, out);
}

void LogOpen(int fd, uint64_t flags) {
  const char* log = std::getenv("TRESSIK_FAULT_OPEN_LOG");
  if (log == nullptr || fd < 0) return;
  struct stat info;
  if (syscall(SYS_fstat, fd, &info) != 0) return;
  const char* how = (flags & O_PATH) != 0             ? "path"
                    : (flags & kOpenRegular) != 0     ? "regular"
                    : (flags & O_ACCMODE) == O_RDONLY ? "read"
                                                      : "write";
  LogLine(std::string(how) + " " + TypeName(info.st_mode) + " " + PathOf(fd) + "\n");
}

// After an open that succeeded: a look that opens nothing may be the chosen point.
void AfterOpen(int fd, uint64_t flags) {
  if (fd < 0) return;
  LogOpen(fd, flags);
  const bool look = (flags & (O_PATH | kOpenRegular)) != 0;
  if (look && NamesSwappedFile(PathOf(fd))) SwapIfAt("look");
}

// The real syscall(), given the six argument registers that any call may use.
long RealSyscall(long number, const long (&argument)[6]) {
  using Real = long (*)(long, ...);
  static const Real real = Next<Real>("syscall");
  return real(number, argument[0], argument[1], argument[2], argument[3], argument[4], argument[5]);
}

// openat2(folder, path, how, size), which no C library wraps: the faults and the log of
// the other opens.
long OpenAt2(const long (&argument)[6]) {
  if (const int fault = FaultFrom("TRESSIK_FAULT_OPENAT2"); fault != 0) {
    LogLine(std::string("refused none ") + reinterpret_cast<const char*>(argument[1]) + "\n");
    errno = fault;
    return -1;
  }
  const long fd = RealSyscall(SYS_openat2, argument);
  const auto* how = reinterpret_cast<const struct open_how*>(argument[2]);
  if (fd >= 0) AfterOpen(static_cast<int>(fd), how->flags);
  return fd;
}

// Before a read from fd: held while the file open there is the one to stall. A read that
// must not wait is not held: it fails at once with EAGAIN (true).
bool StallIfNamed(int fd, bool mustNotWait = false) {
  const char* name = std::getenv("TRESSIK_FAULT_STALL_READ");
  if (name == nullptr || *name == '\0' || fd == 0) return false;
  const std::string opened = PathOf(fd);
  const std::string ending = std::string("/") + name;
  if (!opened.ends_with(ending)) return false;
  if (mustNotWait) {
    errno = EAGAIN;
    return true;
  }
  char byte;
  while (syscall(SYS_read, 0, &byte, 1) > 0) {
  }
  return false;
}

// Before a read from fd at offset (-1: the file's position): true when it is to fail.
bool FailsMidRead(int fd, off_t offset) {
  const char* name = std::getenv("TRESSIK_FAULT_READ_FAIL");
  if (name == nullptr || *name == '\0') return false;
  if (!PathOf(fd).ends_with(std::string("/") + name)) return false;
  const off_t at = offset >= 0 ? offset : lseek(fd, 0, SEEK_CUR);
  if (at <= 0) return false;
  errno = EIO;
  return true;
}

// After a read from fd: the rewrite that puts the time back, once.
void AfterRead(int fd) {
  static std::atomic<bool> done{false};
  const char* target = std::getenv("TRESSIK_FAULT_REWRITE");
  if (target == nullptr || done.load() || PathOf(fd) != target || done.exchange(true)) return;
  // The bytes just read stay as they were in the reader's buffer; the disk no longer holds
  // them.
  struct stat before;
  if (syscall(SYS_fstat, fd, &before) != 0) return;
  // Where change times move in clock ticks, the rewrite comes in a later tick than the
  // change the reader measured, as a writer who waits a moment does.
  struct timespec coarse;
  do {
    clock_gettime(CLOCK_REALTIME_COARSE, &coarse);
  } while (coarse.tv_sec < before.st_ctim.tv_sec ||
           (coarse.tv_sec == before.st_ctim.tv_sec && coarse.tv_nsec <= before.st_ctim.tv_nsec));
  const long writer = syscall(SYS_openat, AT_FDCWD, target, O_WRONLY | O_CLOEXEC);
  if (writer < 0) return;
  (void)!syscall(SYS_pwrite64, writer, "#", 1, 0);
  const struct timespec times[2] = {{0, UTIME_OMIT}, before.st_mtim};
  syscall(SYS_utimensat, static_cast<int>(writer), nullptr, times, 0);
  syscall(SYS_close, writer);
}

// folder is AT_FDCWD for open and open64, whose real functions take no folder.
int Open(const char* name, int folder, const char* path, int flags, va_list list) {
  // The mode argument is there only for a file that open may create.
  const mode_t mode =
      (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(list, mode_t) : 0;
  if ((flags & O_TMPFILE) == O_TMPFILE) {
    if (const int fault = FaultFrom("TRESSIK_FAULT_TMPFILE"); fault != 0) {
      errno = fault;
      return -1;
    }
  }
  int fd;
  if (std::strncmp(name, "openat", 6) == 0) {
    using Real = int (*)(int, const char*, int, ...);
    static const Real realAt = Next<Real>(name);
    fd = realAt(folder, path, flags, mode);
  } else {
    using Real = int (*)(const char*, int, ...);
    static const Real real = Next<Real>(name);
    fd = real(path, flags, mode);
  }
  AfterOpen(fd, flags);
  const bool createdNamed = fd >= 0 && (flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL);
  if (createdNamed && std::strstr(path, ".tmp") != nullptr &&
      FaultFrom("TRESSIK_FAULT_TAKE_NEW_TEMP") != 0) {
    static bool taken = false;
    if (!taken) {
      taken = true;
      unlink(path);
    }
  }
  return fd;
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  va_list list;
  va_start(list, flags);
  const int fd = Open("open", AT_FDCWD, path, flags, list);
  va_end(list);
  return fd;
}

int open64(const char* path, int flags, ...) {
  va_list list;
  va_start(list, flags);
  const int fd = Open("open64", AT_FDCWD, path, flags, list);
  va_end(list);
  return fd;
}

// A name looked up in a folder held open: the log and the swaps see the full path.
int openat(int folder, const char* path, int flags, ...) {
  va_list list;
  va_start(list, flags);
  const int fd = Open("openat", folder, path, flags, list);
  va_end(list);
  return fd;
}

int openat64(int folder, const char* path, int flags, ...) {
  va_list list;
  va_start(list, flags);
  const int fd = Open("openat64", folder, path, flags, list);
  va_end(list);
  return fd;
}

long syscall(long number, ...) {
  va_list list;
  va_start(list, number);
  long argument[6];
  for (long& each : argument) each = va_arg(list, long);
  va_end(list);
  if (number == SYS_openat2) return OpenAt2(argument);
  return RealSyscall(number, argument);
}

int fsync(int fd) {
  if (FaultFrom("TRESSIK_FAULT_KILL_AT_FSYNC") != 0) raise(SIGKILL);
  using Real = int (*)(int);
  static const Real real = Next<Real>("fsync");
  return real(fd);
}

int fcntl(int fd, int cmd, ...) {
  va_list list;
  va_start(list, cmd);
  void* argument = va_arg(list, void*);
  va_end(list);
  return Fcntl("fcntl", fd, cmd, argument);
}

int fcntl64(int fd, int cmd, ...) {
  va_list list;
  va_start(list, cmd);
  void* argument = va_arg(list, void*);
  va_end(list);
  return Fcntl("fcntl64", fd, cmd, argument);
}

int stat(const char* path, struct stat* info) {
  using Real = int (*)(const char*, struct stat*);
  static const Real real = Next<Real>("stat");
  const int result = real(path, info);
  if (result == 0 && NamesSwappedFile(path)) SwapIfAt("look");
  return result;
}

int close(int fd) {
  // Only a descriptor that could read the file: an O_PATH one is a look, not the digest.
  const bool armed = std::getenv("TRESSIK_FAULT_SWAP_PATH") != nullptr;
  const long flags = armed ? syscall(SYS_fcntl, fd, F_GETFL) : -1;
  const bool read = flags >= 0 && (flags & O_PATH) == 0 && NamesSwappedFile(PathOf(fd));
  using Real = int (*)(int);
  static const Real real = Next<Real>("close");
  const int result = real(fd);
  if (read) SwapIfAt("close");
  return result;
}

ssize_t read(int fd, void* buffer, size_t size) {
  StallIfNamed(fd);
  if (FailsMidRead(fd, -1)) return -1;
  using Real = ssize_t (*)(int, void*, size_t);
  static const Real real = Next<Real>("read");
  const ssize_t got = real(fd, buffer, size);
  if (got > 0) AfterRead(fd);
  return got;
}

ssize_t preadv2(int fd, const struct iovec* pieces, int count, off_t offset, int flags) {
  if (StallIfNamed(fd, (flags & RWF_NOWAIT) != 0)) return -1;
  if (FailsMidRead(fd, offset)) return -1;
  using Real = ssize_t (*)(int, const struct iovec*, int, off_t, int);
  static const Real real = Next<Real>("preadv2");
  const ssize_t got = real(fd, pieces, count, offset, flags);
  if (got > 0) AfterRead(fd);
  return got;
}

ssize_t preadv64v2(int fd, const struct iovec* pieces, int count, off_t offset, int flags) {
  if (StallIfNamed(fd, (flags & RWF_NOWAIT) != 0)) return -1;
  if (FailsMidRead(fd, offset)) return -1;
  using Real = ssize_t (*)(int, const struct iovec*, int, off_t, int);
  static const Real real = Next<Real>("preadv64v2");
  const ssize_t got = real(fd, pieces, count, offset, flags);
  if (got > 0) AfterRead(fd);
  return got;
}

ssize_t readlink(const char* path, char* buffer, size_t size) {
  if (std::strcmp(path, "/proc/self/exe") == 0) {
    if (const int fault = FaultFrom("TRESSIK_FAULT_SELF_EXE"); fault != 0) {
      errno = fault;
      return -1;
    }
  }
  using Real = ssize_t (*)(const char*, char*, size_t);
  static const Real real = Next<Real>("readlink");
  return real(path, buffer, size);
}

}  // extern "C"
