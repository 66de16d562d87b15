// Temporary folders, current folders and byte-exact files for fixtures.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "TestSupport.h"

namespace tressik::test {

namespace {

// The error number is passed in because cleanup, such as close(), may overwrite errno before the
// throw.
[[noreturn]] void Fail(const std::string& what, int error) {
  throw std::runtime_error(what + ": " + std::strerror(error));
}

// Lets remove_all descend into and empty folders that a test left without write or
// search permission.
void RestorePermissions(const std::filesystem::path& root) {
  std::error_code ignored;
  // Adds the owner's bits to the folder before listing it, since listing and descending need them;
  // other bits stay as they are.
  std::filesystem::permissions(root, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  if (!std::filesystem::is_directory(std::filesystem::symlink_status(root, ignored))) return;
  for (const auto& entry : std::filesystem::directory_iterator(root, ignored)) {
    // is_directory() follows links, so the second test keeps the walk from changing folders
    // outside the tree through a symlink.
    if (entry.is_directory(ignored) && !entry.is_symlink(ignored)) {
      RestorePermissions(entry.path());
    }
  }
}

}  // namespace

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  // An unset or empty TMPDIR falls back to /tmp. mkdtemp() replaces the six X's in place, hence
  // the writable, NUL-terminated copy.
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/tressik-test-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!mkdtemp(buffer.data())) Fail("mkdtemp " + pattern, errno);
  FPath = buffer.data();
}

TempDir::~TempDir() {
  std::error_code ignored;
  RestorePermissions(FPath);
  std::filesystem::remove_all(FPath, ignored);
}

std::string TempDir::operator/(std::string_view name) const {
  return FPath + "/" + std::string(name);
}

void WriteBytes(const std::string& path, std::string_view bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) Fail("open " + path, errno);
  std::size_t done = 0;
  while (done < bytes.size()) {
    // A write may take only part of the bytes: if 4 of 10 go out, the next round starts at offset
    // 4 with 6 left. Empty input skips the loop and leaves the truncated, empty file.
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      close(fd);
      Fail("write " + path, error);
    }
    done += static_cast<std::size_t>(n);
  }
  // Some file systems report a failed write only at close, so its result counts too.
  if (close(fd) != 0) Fail("close " + path, errno);
}

std::string ReadBytes(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) Fail("open " + path, errno);
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      close(fd);
      Fail("read " + path, error);
    }
    // Zero means end of file; a short read before that just goes round again.
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  return bytes;
}

void CopyExecutable(const std::string& from, const std::string& to) {
  WriteBytes(to, ReadBytes(from));
  // The mode given to open() applies only to a file it creates and is cut by the umask; chmod()
  // sets the execute bits regardless of both.
  if (chmod(to.c_str(), 0755) != 0) Fail("chmod " + to, errno);
}

std::string CurrentDir() {
  std::error_code error;
  const auto path = std::filesystem::current_path(error);
  if (error) throw std::runtime_error("getcwd: " + error.message());
  return path.string();
}

// The old folder is saved before the change, so a failed change throws with nothing to undo. The
// current folder belongs to the whole process, so nested objects must end in reverse order.
ScopedCurrentDir::ScopedCurrentDir(const std::string& folder) : FSaved(CurrentDir()) {
  std::error_code error;
  std::filesystem::current_path(folder, error);
  if (error) throw std::runtime_error("chdir " + folder + ": " + error.message());
}

ScopedCurrentDir::~ScopedCurrentDir() {
  std::error_code ignored;
  std::filesystem::current_path(FSaved, ignored);
}

// A full device, a file-size limit and an exhausted quota all count as running out of room.
bool IsNoSpace(platform::OsError error) {
  return error == ENOSPC || error == EFBIG || error == EDQUOT;
}

}  // namespace tressik::test
