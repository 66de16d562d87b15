// Files sent back to the disk, for tests of what a reader does when its bytes are not in
// memory. The system's own calls decide and confirm it, not the code under test.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <vector>

#include "TestSupport.h"

namespace tressik::test {

namespace {

long PageSize() {
  return sysconf(_SC_PAGESIZE);
}

// Whether any page of [from, from + length) of the open file is in memory.
bool AnyPageResident(int fd, off_t from, off_t length) {
  const off_t page = PageSize();
  const off_t start = from / page * page;
  const std::size_t span = static_cast<std::size_t>(from + length - start);
  void* view = mmap(nullptr, span, PROT_READ, MAP_SHARED, fd, start);
  if (view == MAP_FAILED) return true;
  std::vector<unsigned char> resident((span + static_cast<std::size_t>(page) - 1) /
                                      static_cast<std::size_t>(page));
  const bool asked = mincore(view, span, resident.data()) == 0;
  munmap(view, span);
  if (!asked) return true;
  for (const unsigned char flags : resident) {
    if (flags & 1) return true;
  }
  return false;
}

}  // namespace

bool DropFromPageCache(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  const off_t length = lseek(fd, 0, SEEK_END);
  // Written pages stay until they are on the disk.
  const bool dropped =
      length == 0 || (fdatasync(fd) == 0 && posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) == 0 &&
                      !AnyPageResident(fd, 0, length));
  close(fd);
  return dropped;
}

bool KeepOnlyStartInMemory(const std::string& path, off_t length) {
  if (!DropFromPageCache(path)) return false;
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  const off_t size = lseek(fd, 0, SEEK_END);
  // Without the kernel's read-ahead, which would bring in the rest as well.
  std::vector<char> start(static_cast<std::size_t>(length));
  const bool kept = posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM) == 0 &&
                    pread(fd, start.data(), start.size(), 0) == length &&
                    !AnyPageResident(fd, length, size - length);
  close(fd);
  return kept;
}

}  // namespace tressik::test
