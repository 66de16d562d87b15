// The open that can only open a regular file: openat2 with OPENAT2_REGULAR. The kernel
// tests the type of what the name leads to and refuses anything else (EFTYPE) before any
// driver's open runs, in the same call that opens it, so no name swapped in between can
// reach a FIFO or a device. Where the kernel (older than 7.2) or a system call filter
// lacks it, every open takes the held path instead.

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "PlatformLinuxInternal.h"

// The flag and its error are newer than the C library's and the kernel's headers may be.
#ifndef OPENAT2_REGULAR
#define OPENAT2_REGULAR (static_cast<uint64_t>(1) << 32)
#endif
#ifndef EFTYPE
#define EFTYPE 134
#endif

namespace tressik::platform::posix {

namespace {

// No C library wraps openat2: the system call itself.
int OpenAt2(int folder, const char* name, uint64_t flags) {
  struct open_how how {};
  how.flags = flags;
  return static_cast<int>(syscall(SYS_openat2, folder, name, &how, sizeof how));
}

// The root folder, which is no regular file, must be refused with EFTYPE. A kernel that
// does not know the bit refuses the call (EINVAL), one without openat2 has no such call
// (ENOSYS), a filter denies it (EPERM, ENOSYS); a kernel that ignored the bit would open
// the folder, and that open means no test of the type either.
bool KernelRefusesAllButRegularFiles() {
  const int fd = OpenAt2(AT_FDCWD, "/", O_RDONLY | O_CLOEXEC | OPENAT2_REGULAR);
  if (fd >= 0) {
    close(fd);
    return false;
  }
  return errno == EFTYPE;
}

}  // namespace

bool CanOpenOnlyRegularFiles() {
  // Asked once per process, by the first open that wants it, on whichever thread.
  static const bool available = KernelRefusesAllButRegularFiles();
  return available;
}

int OpenOnlyRegularFile(int folder, const char* name, int flags) {
  return OpenAt2(folder, name, static_cast<uint64_t>(flags) | OPENAT2_REGULAR);
}

}  // namespace tressik::platform::posix
