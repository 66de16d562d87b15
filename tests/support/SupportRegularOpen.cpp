// Whether this kernel has the open that opens only a regular file, asked the test's own
// way: openat2 with OPENAT2_REGULAR must refuse the root folder with EFTYPE.
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "TestSupport.h"

namespace tressik::test {

bool KernelOpensOnlyRegularFiles() {
  constexpr uint64_t kOpenRegular = uint64_t{1} << 32;
  constexpr int kWrongFileType = 134;  // EFTYPE
  struct open_how how {};
  how.flags = O_RDONLY | O_CLOEXEC | kOpenRegular;
  const long fd = syscall(SYS_openat2, AT_FDCWD, "/", &how, sizeof how);
  if (fd >= 0) {
    close(static_cast<int>(fd));
    return false;
  }
  return errno == kWrongFileType;
}

}  // namespace tressik::test
