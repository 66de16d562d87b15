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
//   TRESSIK_FAULT_STALL_READ=NAME  every read of a file whose path ends in "/NAME" waits
//                             first until standard input ends: a disk that hangs, for
//                             as long as the test holds its end of that pipe open
//
// Without these variables every call passes straight through.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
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

int Open(const char* name, const char* path, int flags, va_list list) {
  // The mode argument is there only for a file that open may create.
  const mode_t mode =
      (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(list, mode_t) : 0;
  if ((flags & O_TMPFILE) == O_TMPFILE) {
    if (const int fault = FaultFrom("TRESSIK_FAULT_TMPFILE"); fault != 0) {
      errno = fault;
      return -1;
    }
  }
  using Real = int (*)(const char*, int, ...);
  static const Real real = Next<Real>(name);
  const int fd = real(path, flags, mode);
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

// Holds the caller back while the file open at fd is the one to stall.
void StallIfNamed(int fd) {
  const char* name = std::getenv("TRESSIK_FAULT_STALL_READ");
  if (name == nullptr || *name == '\0' || fd == 0) return;
  using Readlink = ssize_t (*)(const char*, char*, size_t);
  static const Readlink readlinkReal = Next<Readlink>("readlink");
  char path[4096];
  const ssize_t length =
      readlinkReal(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof path - 1);
  if (length <= 0) return;
  const std::string opened(path, static_cast<std::size_t>(length));
  const std::string ending = std::string("/") + name;
  if (opened.size() < ending.size() ||
      opened.compare(opened.size() - ending.size(), ending.size(), ending) != 0) {
    return;
  }
  using Read = ssize_t (*)(int, void*, size_t);
  static const Read readReal = Next<Read>("read");
  char byte;
  while (readReal(0, &byte, 1) > 0) {
  }
}

}  // namespace

extern "C" {

ssize_t read(int fd, void* buffer, size_t count) {
  StallIfNamed(fd);
  using Real = ssize_t (*)(int, void*, size_t);
  static const Real real = Next<Real>("read");
  return real(fd, buffer, count);
}

ssize_t preadv2(int fd, const struct iovec* pieces, int count, off_t offset, int flags) {
  StallIfNamed(fd);
  using Real = ssize_t (*)(int, const struct iovec*, int, off_t, int);
  static const Real real = Next<Real>("preadv2");
  return real(fd, pieces, count, offset, flags);
}

ssize_t preadv64v2(int fd, const struct iovec* pieces, int count, off64_t offset, int flags) {
  StallIfNamed(fd);
  using Real = ssize_t (*)(int, const struct iovec*, int, off64_t, int);
  static const Real real = Next<Real>("preadv64v2");
  return real(fd, pieces, count, offset, flags);
}

int open(const char* path, int flags, ...) {
  va_list list;
  va_start(list, flags);
  const int fd = Open("open", path, flags, list);
  va_end(list);
  return fd;
}

int open64(const char* path, int flags, ...) {
  va_list list;
  va_start(list, flags);
  const int fd = Open("open64", path, flags, list);
  va_end(list);
  return fd;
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
