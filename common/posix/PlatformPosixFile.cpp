// Open files, the lock-based sharing modes, the atomic save and the last-write time.
//
// Sharing modes are open file description locks on the whole file, never waited for:
// readers take a shared lock, a save and the refresh an exclusive one. A lock that
// conflicts is the sharing violation. Locks are advisory: they keep Tressik's programs
// (and any other program that locks) apart, not every writer.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <optional>
#include <string>

#include "Platform.h"
#include "PlatformPosixInternal.h"

namespace tressik::platform {

namespace {

constexpr int kOpenFlags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

// Closes a descriptor on every path.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : FFd(fd) {}
  ~Descriptor() { Reset(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int Get() const { return FFd; }
  int Release() {
    const int fd = FFd;
    FFd = -1;
    return fd;
  }
  void Reset(int fd = -1) {
    if (FFd >= 0) close(FFd);
    FFd = fd;
  }

 private:
  int FFd;
};

// The descriptor that a File keeps in its opaque handle.
int Fd(std::intptr_t handle) {
  return static_cast<int>(handle);
}

// Takes a whole-file lock at once or reports the conflict. A file system without lock
// support must not make the programs unusable, so only a real conflict fails.
OsError Lock(int fd, short type) {
  struct flock region {};
  region.l_type = type;
  region.l_whence = SEEK_SET;
  if (fcntl(fd, F_OFD_SETLK, &region) == 0) return kOk;
  if (errno == EAGAIN || errno == EACCES) return kSharingViolation;
  return kOk;
}

// The kernel's default read-ahead window: a file no larger comes in with its first read.
constexpr int64_t kReadAheadBytes = 128 * 1024;

// Size and modification time from the attributes of an open file.
OsError StampOf(int fd, const struct stat& info, FileStamp& stamp) {
  stamp.size = info.st_size;
  stamp.mtimeSec = info.st_mtim.tv_sec;
  stamp.mtimeNsec = info.st_mtim.tv_nsec;
  if (S_ISBLK(info.st_mode)) {
    // A block device reports no size in its attributes; its end tells.
    const off_t here = lseek(fd, 0, SEEK_CUR);
    const off_t end = lseek(fd, 0, SEEK_END);
    if (here < 0 || end < 0 || lseek(fd, here, SEEK_SET) < 0) return errno;
    stamp.size = end;
  }
  return kOk;
}

// After the open: regular files and block devices only, under the shared lock, measured
// for the open stamp. O_NONBLOCK (so that opening a FIFO never waits for a writer) changes
// nothing for reads of a regular file; only a block device has it cleared again.
OsError ReadyToRead(int fd, const struct stat& info, FileStamp& stamp) {
  if (S_ISDIR(info.st_mode)) return EISDIR;
  if (!S_ISREG(info.st_mode) && !S_ISBLK(info.st_mode)) return kNotRegularFile;
  if (const OsError locked = Lock(fd, F_RDLCK); locked != kOk) return locked;
  if (const OsError measured = StampOf(fd, info, stamp); measured != kOk) return measured;
  if (S_ISBLK(info.st_mode)) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  }
  // A file that the kernel's first read-ahead takes whole gains nothing from the hint;
  // skipping it saves a system call on every small file.
  if (stamp.size > kReadAheadBytes) posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  return kOk;
}

bool HasNoWriteBits(const struct stat& info) {
  return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

// Whole-file checks once open() succeeded. isFolder tells a folder apart from the other
// refusals, for the existence test that shares this open.
OsError PrepareOpened(int fd, FileStamp& stamp, bool& isFolder) {
  struct stat info;
  isFolder = false;
  if (fstat(fd, &info) != 0) return errno;
  isFolder = S_ISDIR(info.st_mode);
  return ReadyToRead(fd, info, stamp);
}

}  // namespace

OsError posix::WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const size_t chunk = bytes.size() < (size_t{1} << 30) ? bytes.size() : (size_t{1} << 30);
    const ssize_t written = write(fd, bytes.data(), chunk);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return kOk;
}

// --- File ---

File::~File() {
  Close();
}

File::File(File&& other) noexcept
    : FHandle(other.FHandle), FLastError(other.FLastError), FOpenStamp(other.FOpenStamp) {
  other.FHandle = kNoHandle;
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    FHandle = other.FHandle;
    FLastError = other.FLastError;
    FOpenStamp = other.FOpenStamp;
    other.FHandle = kNoHandle;
  }
  return *this;
}

void File::Close() {
  if (FHandle != kNoHandle) close(Fd(FHandle));
  FHandle = kNoHandle;
  FOpenStamp = {};
}

OsError File::OpenRead(std::u16string_view path) {
  Close();
  const auto name = posix::NativeName(path);
  if (!name) return ENOENT;
  Descriptor fd(open(name->c_str(), O_RDONLY | kOpenFlags));
  if (fd.Get() < 0) return errno;
  FileStamp stamp;
  bool isFolder;
  if (const OsError error = PrepareOpened(fd.Get(), stamp, isFolder); error != kOk) return error;
  Adopt(fd.Release(), stamp);
  return kOk;
}

void File::Adopt(THandle handle, const FileStamp& stamp) {
  FHandle = handle;
  FLastError = kOk;
  FOpenStamp = stamp;
}

OsError File::OpenReadIfExists(std::u16string_view path, bool& exists) {
  Close();
  exists = false;
  const auto name = path.empty() ? std::nullopt : posix::NativeName(path);
  if (!name) return ENOENT;
  Descriptor fd(open(name->c_str(), O_RDONLY | kOpenFlags));
  if (fd.Get() < 0) {
    const OsError error = errno;
    // Whether the entry is there is for the existence test alone to say.
    exists = FileExists(path);
    return error;
  }
  FileStamp stamp;
  bool isFolder;
  const OsError error = PrepareOpened(fd.Get(), stamp, isFolder);
  // The path names an entry, since it opened, links followed: only a folder fails the test.
  exists = !isFolder;
  if (error != kOk) return error;
  Adopt(fd.Release(), stamp);
  return kOk;
}

int64_t File::Read(void* buffer, int64_t count) {
  if (count <= 0) return 0;
  const size_t ask = count > SSIZE_MAX ? SSIZE_MAX : static_cast<size_t>(count);
  for (;;) {
    const ssize_t got = read(Fd(FHandle), buffer, ask);
    if (got >= 0) return got;
    if (errno != EINTR) {
      FLastError = errno;
      return -1;
    }
  }
}

OsError File::Stamp(FileStamp& stamp) const {
  struct stat info;
  if (fstat(Fd(FHandle), &info) != 0) return errno;
  return StampOf(Fd(FHandle), info, stamp);
}

OsError File::Seek(int64_t position) {
  if (lseek(Fd(FHandle), static_cast<off_t>(position), SEEK_SET) < 0) return errno;
  return kOk;
}

// --- Atomic save ---

namespace {

// A temporary file beside the target, removed unless the save gets as far as the rename.
class TempFile {
 public:
  ~TempFile() {
    if (FFd.Get() >= 0) unlink(FName.c_str());
  }
  OsError Create(const std::string& target) {
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
      FName = target + ".tmp" + std::to_string(getpid()) + "-" + std::to_string(attempt);
      // 0666 so that the umask decides, as for any new file.
      FFd.Reset(open(FName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
      if (FFd.Get() >= 0) return kOk;
      if (errno != EEXIST) return errno;
    }
    return EEXIST;
  }
  int Fd() const { return FFd.Get(); }
  const std::string& Name() const { return FName; }
  // After a successful rename the name belongs to the target.
  void Commit() { close(FFd.Release()); }

 private:
  std::string FName;
  Descriptor FFd;
};

// The folder of a path, for the flush after the rename.
std::string FolderOfName(const std::string& path) {
  const std::string folder = posix::FolderPart(std::string_view(path));
  return folder.empty() ? "." : folder;
}

// The kernel's own limit on links followed in one path (MAXSYMLINKS).
constexpr int kMaxLinkHops = 40;

// Where a link points, taken from the link's own folder when relative; nothing when it
// cannot be read.
std::optional<std::string> LinkDestination(const std::string& link) {
  std::string destination(PATH_MAX, '\0');
  const ssize_t length = readlink(link.c_str(), destination.data(), destination.size());
  if (length <= 0 || static_cast<size_t>(length) >= destination.size()) return std::nullopt;
  destination.resize(static_cast<size_t>(length));
  if (destination.front() == '/' || link.find('/') == std::string::npos) return destination;
  return link.substr(0, link.find_last_of('/') + 1) + destination;
}

// The file a save replaces: links are followed to their final target, so that the links
// themselves survive and the temporary file lies beside the file it replaces. A target
// that does not exist yet is the file the save creates (a dangling link's first save).
// A link that cannot be followed is left to fail the save as the name itself.
std::string SaveTarget(const std::string& name) {
  std::string target = name;
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat info;
    if (lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return target;
    const std::optional<std::string> destination = LinkDestination(target);
    if (!destination) return name;
    target = *destination;
  }
  return name;
}

SaveResult Failed(SaveStage stage, OsError error) {
  return SaveResult{stage, error};
}

}  // namespace

SaveResult SaveFileAtomically(std::u16string_view path, std::string_view bytes) {
  const auto name = posix::NativeName(path);
  if (!name) return Failed(SaveStage::kCreate, EILSEQ);
  const std::string target = SaveTarget(*name);

  // Hold the current list under an exclusive lock while the new one is written, so a
  // checker that starts now fails at once instead of reading a list about to be replaced.
  Descriptor current;
  struct stat info;
  const bool exists = stat(target.c_str(), &info) == 0;
  if (!exists && errno != ENOENT) return Failed(SaveStage::kCreate, errno);
  if (exists) {
    if (S_ISDIR(info.st_mode)) return Failed(SaveStage::kCreate, EISDIR);
    if (!S_ISREG(info.st_mode)) return Failed(SaveStage::kCreate, kNotRegularFile);
    // Read-only means no write bit at all, for root as for anybody.
    if (HasNoWriteBits(info)) return Failed(SaveStage::kCreate, EACCES);
    current.Reset(open(target.c_str(), O_WRONLY | kOpenFlags));
    if (current.Get() < 0) return Failed(SaveStage::kCreate, errno);
    if (const OsError locked = Lock(current.Get(), F_WRLCK); locked != kOk) {
      return Failed(SaveStage::kCreate, locked);
    }
  }

  TempFile temp;
  if (const OsError created = temp.Create(target); created != kOk) {
    return Failed(SaveStage::kCreate, created);
  }
  if (const OsError written = posix::WriteAll(temp.Fd(), bytes); written != kOk) {
    return Failed(SaveStage::kWrite, written);
  }
  if (exists) {
    fchmod(temp.Fd(), info.st_mode & 07777);
    // Only root can give the file back to its owner; anybody else keeps it as it comes.
    if (geteuid() == 0) (void)!fchown(temp.Fd(), info.st_uid, info.st_gid);
  }
  if (fsync(temp.Fd()) != 0) return Failed(SaveStage::kWrite, errno);
  if (rename(temp.Name().c_str(), target.c_str()) != 0) return Failed(SaveStage::kWrite, errno);
  temp.Commit();
  // Make the rename itself durable; a failure here loses nothing already written.
  Descriptor folder(open(FolderOfName(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.Get() >= 0) fsync(folder.Get());
  return {};
}

// --- Last-write time ---

void SetLastWriteTime(std::u16string_view path, int64_t unixMillis) {
  const auto name = posix::NativeName(path);
  if (!name) return;
  struct stat info;
  if (stat(name->c_str(), &info) != 0) return;
  if (!S_ISREG(info.st_mode) && !S_ISBLK(info.st_mode)) return;
  if (HasNoWriteBits(info)) return;
  // O_NONBLOCK: never wait; no O_CREAT: never create; no O_TRUNC: content stays.
  Descriptor fd(open(name->c_str(), O_WRONLY | kOpenFlags));
  if (fd.Get() < 0) return;
  // A reader holding the file (a digest in progress) keeps its time as it is.
  if (Lock(fd.Get(), F_WRLCK) != kOk) return;
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(unixMillis / 1000);
  times[1].tv_nsec = static_cast<long>(unixMillis % 1000) * 1000000L;
  futimens(fd.Get(), times);
}

}  // namespace tressik::platform
