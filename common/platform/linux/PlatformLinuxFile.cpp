// Open files, the lock-based sharing modes, the atomic save and the last-write time.
//
// Sharing modes are open file description locks on the whole file, never waited for:
// readers take a shared lock, a save and the refresh an exclusive one. A lock that
// conflicts is the sharing violation. Locks are advisory: they keep Tressik's programs
// (and any other program that locks) apart, not every writer.

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <optional>
#include <string>
#include <string_view>

#include "Platform.h"
#include "PlatformHost.h"
#include "PlatformLinuxInternal.h"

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

// A lock call that failed because the file system keeps no locks (some network and
// user-space file systems): the programs stay usable there, and the digest's check that
// nobody wrote meanwhile still guards the result.
bool FileSystemHasNoLocks(int error) {
  // ENOTSUP is EOPNOTSUPP on this host.
  return error == ENOLCK || error == EOPNOTSUPP || error == ENOSYS;
}

// Takes a whole-file lock at once or reports the conflict. Any other failure is an error
// of its own: going on without the lock would pass it over silently.
OsError Lock(int fd, short type) {
  struct flock region {};
  region.l_type = type;
  region.l_whence = SEEK_SET;
  if (fcntl(fd, F_OFD_SETLK, &region) == 0) return kOk;
  const int error = errno;
  if (error == EAGAIN || error == EACCES) return kSharingViolation;
  if (FileSystemHasNoLocks(error)) return kOk;
  return error;
}

// The kernel's default read-ahead window: a file no larger comes in with its first read.
constexpr int64_t kReadAheadBytes = 128 * 1024;

FileId IdOf(const struct stat& info) {
  return FileId{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
}

// The stamp from the attributes of an open file.
OsError StampOf(int fd, const struct stat& info, FileStamp& stamp) {
  stamp.size = info.st_size;
  stamp.mtimeSec = info.st_mtim.tv_sec;
  stamp.mtimeNsec = info.st_mtim.tv_nsec;
  stamp.ctimeSec = info.st_ctim.tv_sec;
  stamp.ctimeNsec = info.st_ctim.tv_nsec;
  stamp.id = IdOf(info);
  if (S_ISBLK(info.st_mode)) {
    // A block device reports no size in its attributes; its end tells.
    const off_t here = lseek(fd, 0, SEEK_CUR);
    const off_t end = lseek(fd, 0, SEEK_END);
    if (here < 0 || end < 0 || lseek(fd, here, SEEK_SET) < 0) return errno;
    stamp.size = end;
  }
  return kOk;
}

// After the open of a regular file, or of a held file whose type passed RefuseByType (the
// reopened file is that same file): under the shared lock, measured for the open stamp.
// O_NONBLOCK (so that opening a FIFO never waits for a writer) changes nothing for reads
// of a regular file; only a block device has it cleared again.
OsError ReadyToRead(int fd, const struct stat& info, FileStamp& stamp) {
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

// Only file content is ever opened: a FIFO, socket, terminal or tape is refused on its
// type alone, since opening it would already act (release a FIFO's waiting writer, rewind
// or allocate a device).
OsError RefuseByType(const struct stat& info) {
  if (S_ISDIR(info.st_mode)) return EISDIR;
  if (!S_ISREG(info.st_mode) && !S_ISBLK(info.st_mode)) return kNotRegularFile;
  return kOk;
}

// Reading for a digest must not change what it looks at: the access time stays where the
// system lets us keep it (the file's owner, or root).
// A relative name is looked up in folder.
int OpenNoAtime(int folder, const char* name, const struct stat& info) {
  constexpr int kRead = O_RDONLY | kOpenFlags;
  // Asked once: nothing in this program changes its user, and every file would pay a
  // system call for the same answer.
  static const uid_t effective = geteuid();
  if (effective != 0 && effective != info.st_uid) return openat(folder, name, kRead);
  const int fd = openat(folder, name, kRead | O_NOATIME);
  // Root without the capability to override ownership (a user namespace) reads as anybody.
  if (fd < 0 && errno == EPERM) return openat(folder, name, kRead);
  return fd;
}

// The file the name leads to (links followed, as every look at a listed path follows
// them), held without being opened: an O_PATH descriptor reads nothing and reaches no
// driver, so a FIFO's waiting writer or a device never notices it. Its type and identity
// are those of the file that any reopen of it reaches.
// A relative name is looked up in folder (AT_FDCWD: the current one).
OsError HoldWithoutOpening(int folder, const char* name, Descriptor& held, struct stat& info) {
  held.Reset(openat(folder, name, O_PATH | O_CLOEXEC));
  if (held.Get() < 0) return errno;
  if (fstat(held.Get(), &info) != 0) return errno;
  return kOk;
}

// The folder of the process's own descriptors, each an entry by its number.
constexpr const char* kOwnDescriptors = "/proc/self/fd";

// The held file's own entry among the process's descriptors: opening it reaches the very
// file held, whatever its name leads to by then.
std::string HeldFileName(const Descriptor& held) {
  return std::string(kOwnDescriptors) + "/" + std::to_string(held.Get());
}

// The held file opened for reading (never its name again). Its entry among the process's
// descriptors leads to the very file held, so what is read is the file whose type was
// tested, and the attributes measured on the held descriptor are that file's. Given the
// folder of those entries held (descriptors), the entry is looked up there.
OsError ReopenForReading(const Descriptor& held, const struct stat& heldInfo, Descriptor& fd,
                         int descriptors = -1) {
  if (descriptors >= 0) {
    fd.Reset(OpenNoAtime(descriptors, std::to_string(held.Get()).c_str(), heldInfo));
  } else {
    fd.Reset(OpenNoAtime(AT_FDCWD, HeldFileName(held).c_str(), heldInfo));
  }
  if (fd.Get() < 0) return errno;
  return kOk;
}

// File systems of the kernel whose files make up their content as they are read: the size
// they report (0, or a page) is not their length.
bool IsPseudoFileSystem(int fd) {
  struct statfs fs;
  if (fstatfs(fd, &fs) != 0) return false;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
      return true;
    default:
      return false;
  }
}

// A regular file that occupies no blocks and reports a size of 0 or a page may be such a
// file; only then is its file system asked (an ordinary file pays no extra call).
bool ReadsToTheEnd(int fd, const struct stat& info) {
  if (!S_ISREG(info.st_mode) || info.st_blocks != 0) return false;
  if (info.st_size != 0 && info.st_size != 4096) return false;
  return IsPseudoFileSystem(fd);
}

// The name opened at once, only if it leads to a regular file (the kernel refuses any
// other type in the same call, before any driver's open runs), and measured on the open
// descriptor for the open stamp, before the lock. false when that cannot be (a block
// device, a folder, a FIFO, a missing name, a denial, a kernel without such an open):
// the held path then decides, with every outcome its own.
bool OpenRegularAtOnce(int folder, const char* name, Descriptor& fd, struct stat& info) {
  if (!posix::CanOpenOnlyRegularFiles()) return false;
  // The owner is not known before the open: the access time is asked to stay, and a
  // caller that may not keep it (EPERM) takes the held path, which decides by the owner.
  fd.Reset(posix::OpenOnlyRegularFile(folder, name, O_RDONLY | kOpenFlags | O_NOATIME));
  if (fd.Get() < 0) return false;
  if (fstat(fd.Get(), &info) == 0) return true;
  fd.Reset();
  return false;
}

// The type is that of the held file, and the file opened is that same held file: a name
// swapped in between leads nowhere (a FIFO or device there is never opened). The open
// stamp is measured on the held descriptor, before the lock: a write after it shows in the
// stamp after the reads. isFolder, once the entry was measured, tells a folder apart from
// the other refusals, for the existence test that shares this open.
OsError OpenHeld(int folder, const char* name, int descriptors, Descriptor& fd, struct stat& info,
                 std::optional<bool>& isFolder) {
  Descriptor held;
  if (const OsError error = HoldWithoutOpening(folder, name, held, info); error != kOk) {
    return error;
  }
  isFolder = S_ISDIR(info.st_mode);
  if (const OsError refused = RefuseByType(info); refused != kOk) return refused;
  return ReopenForReading(held, info, fd, descriptors);
}

// A regular file is opened at once where the kernel can refuse every other type in the
// open itself; anything that open does not take goes the held way.
OsError OpenForReading(int folder, const char* name, int descriptors, Descriptor& fd,
                       FileStamp& stamp, bool& toEnd, std::optional<bool>& isFolder) {
  isFolder.reset();
  struct stat info;
  if (OpenRegularAtOnce(folder, name, fd, info)) {
    isFolder = false;
  } else if (const OsError error = OpenHeld(folder, name, descriptors, fd, info, isFolder);
             error != kOk) {
    return error;
  }
  if (const OsError error = ReadyToRead(fd.Get(), info, stamp); error != kOk) return error;
  toEnd = ReadsToTheEnd(fd.Get(), info);
  return kOk;
}

// Where the last name of a full path begins, when it names an entry of its folder by a
// plain name (not "." or ".."): only then is it looked up in a folder held. npos
// otherwise, and for a relative path.
std::size_t PlainLastName(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  if (name.empty() || name.front() != '/' || slash == std::string::npos) return std::string::npos;
  const std::string_view last = std::string_view(name).substr(slash + 1);
  if (last.empty() || last == "." || last == "..") return std::string::npos;
  return slash + 1;
}

// The folder itself, never a link in its place: O_NOFOLLOW on the last name (links before
// it are followed, as along any path). A folder reached through such a link is not held.
int HoldFolder(const std::string& folder) {
  return open(folder.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Waits, without a time limit, until fd takes bytes again; kOk, or the error (an output
// that can never take bytes any more shows up in the next write).
OsError WaitWritable(int fd) {
  struct pollfd watched {};
  watched.fd = fd;
  watched.events = POLLOUT;
  while (poll(&watched, 1, -1) < 0) {
    if (errno != EINTR) return errno;
  }
  return kOk;
}

}  // namespace

OsError posix::WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const size_t chunk = bytes.size() < (size_t{1} << 30) ? bytes.size() : (size_t{1} << 30);
    const ssize_t written = write(fd, bytes.data(), chunk);
    if (written < 0) {
      if (errno == EINTR) continue;
      // A descriptor left non-blocking by whoever handed it to us (a parent's pipe): full
      // is not failed, so wait until it takes bytes again.
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        if (const OsError waited = WaitWritable(fd); waited != kOk) return waited;
        continue;
      }
      return errno;
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return kOk;
}

// --- File ---

void File::CloseNativeHandle(THandle handle) {
  close(Fd(handle));
}

HeldFolder::~HeldFolder() {
  if (FHandle >= 0) close(static_cast<int>(FHandle));
  if (FDescriptors >= 0) close(static_cast<int>(FDescriptors));
}

// A name that the folder held cannot give (missing there, the folder gone) is looked up
// along its whole path once more: the hold saves a walk, it never decides an outcome.
OsError File::OpenRead(std::u16string_view path, bool* exists, HeldFolder* folder) {
  Close();
  if (exists != nullptr) *exists = false;
  const auto name = path.empty() ? std::nullopt : EncodeFileName(path);
  if (!name) return ENOENT;
  Descriptor fd;
  FileStamp stamp;
  bool toEnd = false;
  std::optional<bool> isFolder;
  OsError error = ENOENT;
  const std::size_t last = folder != nullptr ? PlainLastName(*name) : std::string::npos;
  if (last != std::string::npos) {
    const std::string folderName = last == 1 ? std::string("/") : name->substr(0, last - 1);
    if (!folder->FAsked || folder->FName != folderName) {
      if (folder->FHandle >= 0) close(static_cast<int>(folder->FHandle));
      folder->FHandle = HoldFolder(folderName);
      folder->FName = folderName;
      folder->FAsked = true;
    }
    if (!folder->FDescriptorsAsked) {
      folder->FDescriptors = open(kOwnDescriptors, O_PATH | O_DIRECTORY | O_CLOEXEC);
      folder->FDescriptorsAsked = true;
    }
    if (folder->FHandle >= 0) {
      error = OpenForReading(static_cast<int>(folder->FHandle), name->c_str() + last,
                             static_cast<int>(folder->FDescriptors), fd, stamp, toEnd, isFolder);
    }
  }
  if (!isFolder) {
    error = OpenForReading(AT_FDCWD, name->c_str(), -1, fd, stamp, toEnd, isFolder);
  }
  if (error != kOk) {
    // An entry that was measured is there unless it is a folder; otherwise whether it is
    // there is for the existence test alone to say (a folder scan when access is denied).
    if (exists != nullptr) *exists = isFolder ? !*isFolder : FileExists(path);
    return error;
  }
  if (exists != nullptr) *exists = true;
  Adopt(fd.Release(), stamp, toEnd);
  return kOk;
}

namespace {

// Cleared the first time a file system refuses to say: from then on every read just waits.
std::atomic<bool> gNoWaitAnswered{true};

ssize_t ReadWaiting(int fd, void* buffer, size_t ask) {
  for (;;) {
    const ssize_t got = read(fd, buffer, ask);
    if (got >= 0 || errno != EINTR) return got;
  }
}

// The bytes that memory already holds, without waiting for the disk: the count, 0 at the
// end, or -1 with errno (EAGAIN: none of them is in memory yet).
ssize_t ReadFromMemory(int fd, void* buffer, size_t ask) {
  struct iovec piece {};
  piece.iov_base = buffer;
  piece.iov_len = ask;
  for (;;) {
    const ssize_t got = preadv2(fd, &piece, 1, -1, RWF_NOWAIT);
    if (got >= 0 || errno != EINTR) return got;
  }
}

}  // namespace

// A read first takes what memory holds and waits for the disk only for the rest, so that
// a reader learns, at no cost of its own, that its file was not cached. A regular file
// still delivers everything asked for up to its end in one call.
int64_t File::Read(void* buffer, int64_t count) {
  if (count <= 0) return 0;
  const size_t ask = count > SSIZE_MAX ? SSIZE_MAX : static_cast<size_t>(count);
  const int fd = Fd(FHandle);
  // The kernel's own files are made as they are read: never a disk to wait for.
  if (FReadsToEnd || !gNoWaitAnswered.load(std::memory_order_relaxed)) {
    return ReadWaiting(fd, buffer, ask);
  }
  const ssize_t held = ReadFromMemory(fd, buffer, ask);
  if (held < 0 && errno != EAGAIN) {
    if (errno != EOPNOTSUPP) return -1;
    gNoWaitAnswered.store(false, std::memory_order_relaxed);
    return ReadWaiting(fd, buffer, ask);
  }
  const size_t done = held > 0 ? static_cast<size_t>(held) : 0;
  if (held == 0 || done == ask) return held;
  ++FReadsThatWaited;
  const ssize_t rest = ReadWaiting(fd, static_cast<char*>(buffer) + done, ask - done);
  if (rest < 0) return done > 0 ? static_cast<int64_t>(done) : -1;
  return static_cast<int64_t>(done) + rest;
}

namespace {

// How far ahead of the position a read that would wait asks the system to read: more
// than a piece, so the disk serves long runs while the other lanes are being digested.
constexpr off_t kReadAheadHint = 512 * 1024;

}  // namespace

int64_t File::ReadIfInMemory(void* buffer, int64_t count) {
  if (count <= 0) return 0;
  if (FReadsToEnd || !gNoWaitAnswered.load(std::memory_order_relaxed)) return Read(buffer, count);
  const size_t ask = count > SSIZE_MAX ? SSIZE_MAX : static_cast<size_t>(count);
  const int fd = Fd(FHandle);
  const ssize_t held = ReadFromMemory(fd, buffer, ask);
  if (held >= 0) return held;
  if (errno == EOPNOTSUPP) return Read(buffer, count);
  if (errno != EAGAIN) return -1;
  ++FReadsThatWaited;
  const off_t at = lseek(fd, 0, SEEK_CUR);
  if (at >= 0) {
    (void)posix_fadvise(fd, at, std::max<off_t>(static_cast<off_t>(ask), kReadAheadHint),
                        POSIX_FADV_WILLNEED);
  }
  return kNotInMemory;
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

// --- Identity ---

OsError GetFileIdentity(std::u16string_view path, FileIdentity& identity) {
  identity = {};
  const auto name = path.empty() ? std::nullopt : EncodeFileName(path);
  if (!name) return kOk;  // a name that names no file: nothing is there
  struct stat info;
  if (stat(name->c_str(), &info) != 0) return IsNotFound(errno) ? kOk : errno;
  identity.exists = true;
  identity.volume = static_cast<uint64_t>(info.st_dev);
  identity.file = static_cast<uint64_t>(info.st_ino);
  identity.stamp.size = info.st_size;
  identity.stamp.mtimeSec = info.st_mtim.tv_sec;
  identity.stamp.mtimeNsec = info.st_mtim.tv_nsec;
  identity.stamp.id = IdOf(info);
  return kOk;
}

// --- Atomic save ---

namespace {

// The name a temporary file takes beside the target.
std::string TempName(const std::string& target, unsigned attempt) {
  return target + SaveTempSuffix(static_cast<uint64_t>(getpid()), attempt);
}

// A name made by TempName for this target's file name, by any process.
bool IsTempNameOf(std::string_view name, std::string_view targetName) {
  return name.starts_with(targetName) && IsSaveTempSuffix(name.substr(targetName.size()));
}

// The temporary file of a save, locked from its first moment so that no other save takes
// it for a dead one's. Where the file system allows, it has no name at all until it is
// complete (O_TMPFILE): a save killed while writing leaves nothing behind; it is linked
// under a temporary name only for the moment before the rename. Elsewhere it is created
// under that name, and removed unless the save gets as far as the rename.
class TempFile {
 public:
  ~TempFile() {
    if (FFd.Get() >= 0 && !FName.empty()) unlink(FName.c_str());
  }
  // mode: the permission bits the file is born with (the umask may take some away, never
  // add any), so that a list readable by its owner alone is never readable by others.
  OsError Create(const std::string& target, const std::string& folder, mode_t mode) {
    FTarget = target;
    // An unnamed file is named through /proc/self/fd: without /proc it could never be.
    if (access(kOwnDescriptors, F_OK) == 0) {
      FFd.Reset(open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode & 0777));
    }
    if (FFd.Get() >= 0) {
      LockIt();
      return kOk;
    }
    // No unnamed files here (an older kernel, a network or FAT file system): a named one,
    // whose creation, if it fails, gives the save's error.
    OsError error = EEXIST;
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
      FName = TempName(target, attempt);
      FFd.Reset(open(FName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode & 0777));
      if (FFd.Get() >= 0) {
        if (LockedUnderItsName()) return kOk;
        continue;  // another save's clean-up has it: the next name
      }
      error = errno;
      if (error != EEXIST) break;
    }
    FFd.Reset();
    FName.clear();
    return error;
  }
  int Fd() const { return FFd.Get(); }
  // Gives a complete unnamed file its temporary name, for the rename; nothing to do for a
  // named one.
  OsError Link() {
    if (!FName.empty()) return kOk;
    const std::string self = std::string(kOwnDescriptors) + "/" + std::to_string(FFd.Get());
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
      const std::string name = TempName(FTarget, attempt);
      if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        FName = name;
        return kOk;
      }
      if (errno != EEXIST) return errno;
    }
    return EEXIST;
  }
  const std::string& Name() const { return FName; }
  // After a successful rename the name belongs to the target.
  void Commit() { close(FFd.Release()); }

 private:
  // A file system without locks still saves: its stale files are then never taken for
  // dead ones (RemoveStaleTempFiles needs a lock it can test).
  void LockIt() { (void)Lock(FFd.Get(), F_WRLCK); }
  // A named file stands unlocked for a moment after its creation, and another save's
  // clean-up may meet it then, take it for a dead save's and remove it. Once the lock is
  // held no clean-up can start on it; a clean-up that started earlier still holds its own
  // lock (ours then conflicts), or has removed the name already (the name no longer leads
  // to this file). Either way the file is given up for a new one.
  bool LockedUnderItsName() {
    if (Lock(FFd.Get(), F_WRLCK) == kSharingViolation) return false;
    struct stat named;
    if (lstat(FName.c_str(), &named) != 0) return errno != ENOENT;
    struct stat own;
    if (fstat(FFd.Get(), &own) != 0) return true;  // nothing to tell them apart by
    return named.st_dev == own.st_dev && named.st_ino == own.st_ino;
  }

  std::string FTarget;
  std::string FName;
  Descriptor FFd;
};

// Closes a folder listing on every path.
struct FolderListing {
  explicit FolderListing(const std::string& folder) : dir(opendir(folder.c_str())) {}
  ~FolderListing() {
    if (dir != nullptr) closedir(dir);
  }
  FolderListing(const FolderListing&) = delete;
  FolderListing& operator=(const FolderListing&) = delete;
  DIR* dir;
};

// Temporary files of saves of this list that never ended (the program was killed, the
// machine went down) where the file system gave no unnamed ones: each up to the list's
// size, beside it for good. A save in progress holds its own under a lock; any other is
// a dead one's and goes. Best effort: what cannot be looked at stays.
void RemoveStaleTempFiles(const std::string& target, const std::string& folder) {
  const std::string targetName = target.substr(target.find_last_of('/') + 1);
  const FolderListing listing(folder);
  if (listing.dir == nullptr) return;
  while (const dirent* entry = readdir(listing.dir)) {
    if (!IsTempNameOf(entry->d_name, targetName)) continue;
    const std::string path = folder + "/" + entry->d_name;
    // Only a regular file is ever opened (opening a device or a FIFO may act on it), and
    // only the one that was looked at.
    struct stat named;
    if (lstat(path.c_str(), &named) != 0 || !S_ISREG(named.st_mode)) continue;
    const Descriptor fd(open(path.c_str(), O_RDONLY | O_NOFOLLOW | kOpenFlags));
    struct stat info;
    if (fd.Get() < 0 || fstat(fd.Get(), &info) != 0 || info.st_ino != named.st_ino ||
        info.st_dev != named.st_dev) {
      continue;
    }
    // Only a lock really taken proves that no save holds the file.
    struct flock region {};
    region.l_type = F_RDLCK;
    region.l_whence = SEEK_SET;
    if (fcntl(fd.Get(), F_OFD_SETLK, &region) != 0) continue;
    unlink(path.c_str());
  }
}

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
  const auto name = EncodeFileName(path);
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

  const std::string folder = FolderOfName(target);
  RemoveStaleTempFiles(target, folder);
  // A replaced list keeps its own bits from the first moment. A new one is readable by its
  // owner alone: it names the watched files and holds a digest of each, and a digest of a
  // small secret file lets anyone who may read it test guesses of its content. An
  // administrator who wants others to read a list gives it those bits; saves keep them.
  constexpr mode_t kNewListMode = 0600;
  TempFile temp;
  if (const OsError created = temp.Create(target, folder, exists ? info.st_mode : kNewListMode);
      created != kOk) {
    return Failed(SaveStage::kCreate, created);
  }
  if (exists) {
    // Only root can give the file back to its owner; anybody else keeps it as it comes.
    if (geteuid() == 0) (void)!fchown(temp.Fd(), info.st_uid, info.st_gid);
    // After the owner (a change of owner drops file capabilities), before the bits: the
    // list's ACL, security label and other attributes, on which who may read it can rest.
    if (const OsError copied = posix::CopyExtendedAttributes(current.Get(), temp.Fd());
        copied != kOk) {
      return Failed(SaveStage::kCreate, copied);
    }
    // After the owner (a change of owner clears set-id bits): the exact bits, also those
    // the umask took away. A list that cannot keep its bits is not saved.
    if (fchmod(temp.Fd(), info.st_mode & 07777) != 0) return Failed(SaveStage::kCreate, errno);
  }
  if (const OsError written = posix::WriteAll(temp.Fd(), bytes); written != kOk) {
    return Failed(SaveStage::kWrite, written);
  }
  if (fsync(temp.Fd()) != 0) return Failed(SaveStage::kWrite, errno);
  if (const OsError linked = temp.Link(); linked != kOk) return Failed(SaveStage::kWrite, linked);
  if (rename(temp.Name().c_str(), target.c_str()) != 0) return Failed(SaveStage::kWrite, errno);
  temp.Commit();
  // Make the rename itself durable; a failure here loses nothing already written.
  const Descriptor folderFd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folderFd.Get() >= 0) fsync(folderFd.Get());
  return {};
}

// --- Last-write time ---
//
// Nothing is opened for writing: a write open alone fires close-after-write watchers,
// makes udev read a disk's partitions again, breaks leases and makes the start of a
// listed program fail with "Text file busy". Setting explicit times takes ownership of the
// file or the capability to act as its owner, not write access, so a descriptor opened
// for reading serves. What the write open used to decide is asked instead: whether the
// file may be written (its write bits, also for root, and the system's access test for
// writing) and whether another process holds it (a lock that would conflict with the
// write lock).

namespace {

// The access test for writing of the held file, with the effective ids, the way an open
// for writing would decide (a read-only mount, an immutable file, no permission).
bool MayWrite(const Descriptor& held) {
  return faccessat(AT_FDCWD, HeldFileName(held).c_str(), W_OK, AT_EACCESS) == 0;
}

// Another process holds the file under a lock that a write lock would meet: a reader
// digesting it, a save. A file system that keeps no locks holds nothing.
bool HeldByAnother(int fd) {
  struct flock region {};
  region.l_type = F_WRLCK;
  region.l_whence = SEEK_SET;
  if (fcntl(fd, F_OFD_GETLK, &region) != 0) return !FileSystemHasNoLocks(errno);
  return region.l_type != F_UNLCK;
}

// The file the name leads to, opened for reading without a writer's effects: only the
// digested file, only a regular file or block device that may be written and that nobody
// holds; nothing when any of that fails.
bool OpenDigestedFile(const std::string& name, const FileId& digested, Descriptor& fd) {
  Descriptor held;
  struct stat heldInfo;
  if (HoldWithoutOpening(AT_FDCWD, name.c_str(), held, heldInfo) != kOk) return false;
  if (RefuseByType(heldInfo) != kOk || IdOf(heldInfo) != digested) return false;
  if (HasNoWriteBits(heldInfo) || !MayWrite(held)) return false;
  if (ReopenForReading(held, heldInfo, fd) != kOk) return false;
  return !HeldByAnother(fd.Get());
}

}  // namespace

void SetLastWriteTime(std::u16string_view path, int64_t unixMillis, const FileId& digested) {
  const auto name = EncodeFileName(path);
  if (!name) return;
  Descriptor fd;
  if (!OpenDigestedFile(*name, digested, fd)) return;
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(unixMillis / 1000);
  times[1].tv_nsec = static_cast<long>(unixMillis % 1000) * 1000000L;
  futimens(fd.Get(), times);
}

}  // namespace tressik::platform
