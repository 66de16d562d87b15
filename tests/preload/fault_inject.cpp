// A library that process tests preload (LD_PRELOAD) into the checker to make one system
// call fail the way a hostile or unusual host makes it fail, where no file mode or mount
// can stage it for an ordinary test:
//
//   TRESSIK_FAULT_LOCK=N      every F_OFD_SETLK fails with error number N (ENOLCK for a
//                             file system without locks, EIO for a lock that broke)
//   TRESSIK_FAULT_SELF_EXE=N  reading the link /proc/self/exe fails with error number N
//                             (ENOENT for a host without /proc)
//
// Without these variables every call passes straight through.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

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

}  // namespace

extern "C" {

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
