// Open files with the system's sharing modes, the atomic save and the last-write time.
//
// Sharing modes are the system's own: a digest opens with FILE_SHARE_READ alone, so a
// writer is locked out for real and a file somebody has open for writing fails at once.

#include <string>

#include "Platform.h"
#include "PlatformHost.h"
#include "PlatformWindowsInternal.h"

namespace tressik::platform {

namespace {

HANDLE AsHandle(std::intptr_t handle) {
  return reinterpret_cast<HANDLE>(handle);
}

int64_t FileTimeTicks(const FILETIME& time) {
  return static_cast<int64_t>((static_cast<uint64_t>(time.dwHighDateTime) << 32) |
                              time.dwLowDateTime);
}

// FILETIME ticks (100 ns since 1601) as seconds and nanoseconds since 1970.
void SplitTicks(int64_t fileTimeTicks, int64_t& sec, int64_t& nsec) {
  const int64_t ticks = fileTimeTicks - windows::kFileTimeAtUnixEpoch;
  sec = ticks / 10000000;
  nsec = (ticks % 10000000) * 100;
}

FileId IdOf(const BY_HANDLE_FILE_INFORMATION& info) {
  return FileId{info.dwVolumeSerialNumber,
                (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

// Size, last-write time and identity, as one call tells them.
void StampFromInfo(const BY_HANDLE_FILE_INFORMATION& info, FileStamp& stamp) {
  stamp.size =
      static_cast<int64_t>((static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
  SplitTicks(FileTimeTicks(info.ftLastWriteTime), stamp.mtimeSec, stamp.mtimeNsec);
  stamp.id = IdOf(info);
}

// The whole stamp: the change time, which that call does not tell, from the basic
// information.
OsError StampOf(HANDLE handle, FileStamp& stamp) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info)) return static_cast<OsError>(GetLastError());
  FILE_BASIC_INFO basic;
  if (!GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)) {
    return static_cast<OsError>(GetLastError());
  }
  StampFromInfo(info, stamp);
  SplitTicks(basic.ChangeTime.QuadPart, stamp.ctimeSec, stamp.ctimeNsec);
  return kOk;
}

OsError LastError() {
  return static_cast<OsError>(GetLastError());
}

}  // namespace

// --- File ---

void File::CloseNativeHandle(THandle handle) {
  CloseHandle(AsHandle(handle));
}

namespace {

// The file the name leads to (links followed), opened for its attributes alone: no read,
// no write, nobody else's open refused. Windows has no handle that opens nothing, so this
// is the least an open can be; whatever it reached is then judged by this handle.
OsError HoldForAttributes(const std::u16string_view path, windows::Handle& held) {
  held.Reset(CreateFileW(windows::Wide(path).c_str(), FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  return held.Valid() ? kOk : LastError();
}

// A file on a disk that is no folder: only such a file is ever read or given a time.
OsError RefuseByType(HANDLE held, BY_HANDLE_FILE_INFORMATION& info) {
  if (GetFileType(held) != FILE_TYPE_DISK) return kNotRegularFile;
  if (!GetFileInformationByHandle(held, &info)) return LastError();
  // A folder fails as the read open of a folder fails.
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return ERROR_ACCESS_DENIED;
  return kOk;
}

}  // namespace

// Nothing is held here (see HeldFolder): every open looks up its whole path.
HeldFolder::~HeldFolder() = default;

OsError File::OpenRead(std::u16string_view path, bool* exists, HeldFolder* /*folder*/) {
  Close();
  if (exists != nullptr) *exists = false;
  if (path.empty()) return ERROR_FILE_NOT_FOUND;
  if (windows::HoldsNul(path)) return ERROR_INVALID_NAME;
  // A device or pipe is refused by its name and never opened: opening one already acts.
  if (windows::NamesDeviceOrPipe(path)) {
    if (exists != nullptr) *exists = FileExists(path);
    return kNotRegularFile;
  }
  // The type is judged on the file the name leads to, and that same file is then opened
  // for reading from the handle (ReOpenFile), never from the name again.
  windows::Handle held;
  BY_HANDLE_FILE_INFORMATION info;
  OsError error = HoldForAttributes(path, held);
  if (error == kOk) error = RefuseByType(held.Get(), info);
  if (error != kOk) {
    // Whether the entry is there is for the existence test to say (a folder, say, fails
    // as a folder; a name that leads to a pipe is there).
    if (exists != nullptr) *exists = FileExists(path);
    return error;
  }
  if (exists != nullptr) *exists = true;
  windows::Handle file(
      ReOpenFile(held.Get(), GENERIC_READ, FILE_SHARE_READ, FILE_FLAG_SEQUENTIAL_SCAN));
  if (!file.Valid()) return LastError();
  FileStamp stamp;
  if (const OsError measured = StampOf(file.Get(), stamp); measured != kOk) return measured;
  if (stamp.id != IdOf(info)) return kFileReplaced;
  Adopt(reinterpret_cast<THandle>(file.Release()), stamp, false);
  return kOk;
}

// Whether a read waited for the disk is not told here: no read counts, and the checker's
// spare threads then read ahead of nothing (see DigestAhead).
int64_t File::Read(void* buffer, int64_t count) {
  int64_t done = 0;
  while (done < count) {
    const int64_t left = count - done;
    const DWORD ask = left < (int64_t{1} << 30) ? static_cast<DWORD>(left) : DWORD{1} << 30;
    DWORD got = 0;
    if (!ReadFile(AsHandle(FHandle), static_cast<char*>(buffer) + done, ask, &got, nullptr)) {
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      return done > 0 ? done : -1;
    }
    if (got == 0) break;
    done += got;
  }
  return done;
}

// Windows cannot tell without reading: every read may wait.
int64_t File::ReadIfInMemory(void* buffer, int64_t count) {
  return Read(buffer, count);
}

OsError File::Stamp(FileStamp& stamp) const {
  return StampOf(AsHandle(FHandle), stamp);
}

OsError File::Seek(int64_t position) {
  LARGE_INTEGER to;
  to.QuadPart = position;
  if (!SetFilePointerEx(AsHandle(FHandle), to, nullptr, FILE_BEGIN)) return LastError();
  return kOk;
}

// --- Identity ---

OsError GetFileIdentity(std::u16string_view path, FileIdentity& identity) {
  identity = {};
  // A name that names no file: nothing is there.
  if (path.empty() || windows::HoldsNul(path)) return kOk;
  // A device is no file whose identity could tell a change; it is not opened to ask.
  if (windows::NamesDeviceOrPipe(path)) return kNotRegularFile;
  // Opened for no access at all (attributes only), links followed, folders too; nobody
  // else's open is disturbed.
  windows::Handle file(CreateFileW(windows::Wide(path).c_str(), 0,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file.Valid()) {
    const OsError error = LastError();
    return IsNotFound(error) ? kOk : error;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file.Get(), &info)) return LastError();
  identity.exists = true;
  identity.volume = IdOf(info).volume;
  identity.file = IdOf(info).file;
  StampFromInfo(info, identity.stamp);
  return kOk;
}

// --- Atomic save ---
//
// The new text goes to a temporary file beside the list and is flushed to the disk; then
// ReplaceFileW puts it in the list's place in one step that keeps the list's attributes,
// security and creation time (MoveFileExW for a list that does not exist yet). Before
// anything is written the list is opened as the save's create step always opened it, for
// reading and writing with no sharing: a list that is read-only, a folder, or held by
// another process fails there with the create error and the system's text, and nothing
// changes. That hold ends just before the replace, which itself fails (and changes
// nothing) if another process opened the list in between.

namespace {

SaveResult Failed(SaveStage stage, OsError error) {
  return SaveResult{stage, error};
}

// A temporary file beside the list, removed unless the save gets as far as the replace.
class TempFile {
 public:
  ~TempFile() {
    FFile.Reset();
    if (!FName.empty() && !FCommitted) DeleteFileW(FName.c_str());
  }
  OsError Create(const std::wstring& target) {
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
      const std::string suffix = SaveTempSuffix(GetCurrentProcessId(), attempt);
      const std::wstring name = target + std::wstring(suffix.begin(), suffix.end());
      FFile.Reset(CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
      if (FFile.Valid()) {
        FName = name;
        return kOk;
      }
      if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) {
        return LastError();
      }
    }
    return ERROR_FILE_EXISTS;
  }
  HANDLE Get() const { return FFile.Get(); }
  const std::wstring& Name() const { return FName; }
  // Written and flushed: closed, so that the replace may open it.
  void CloseForReplace() { FFile.Reset(); }
  void Commit() { FCommitted = true; }

 private:
  std::wstring FName;
  windows::Handle FFile;
  bool FCommitted = false;
};

// The create step of a save on an existing list: read-only means no write, for every
// account (also where the system would let an administrator through).
OsError HoldExistingList(const std::wstring& target, windows::Handle& held, bool& exists) {
  const DWORD attributes = GetFileAttributesW(target.c_str());
  exists = attributes != INVALID_FILE_ATTRIBUTES;
  if (!exists) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND ? kOk : static_cast<OsError>(error);
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return ERROR_ACCESS_DENIED;
  if (attributes & FILE_ATTRIBUTE_READONLY) return ERROR_ACCESS_DENIED;
  held.Reset(CreateFileW(target.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!held.Valid()) return LastError();
  if (GetFileType(held.Get()) != FILE_TYPE_DISK) return kNotRegularFile;
  return kOk;
}

// Puts the temporary file in the list's place. An error of the replace itself leaves
// both files as they were: it is the create step's failure (the list could not be taken).
OsError PutInPlace(const std::wstring& target, const std::wstring& temp, bool exists) {
  if (!exists) {
    if (MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) return kOk;
    return LastError();
  }
  if (ReplaceFileW(target.c_str(), temp.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                   nullptr)) {
    return kOk;
  }
  const DWORD error = GetLastError();
  // "Unable to remove the file to be replaced": another process opened it meanwhile.
  return error == ERROR_UNABLE_TO_REMOVE_REPLACED ? ERROR_SHARING_VIOLATION
                                                  : static_cast<OsError>(error);
}

}  // namespace

SaveResult SaveFileAtomically(std::u16string_view path, std::string_view bytes) {
  if (path.empty() || windows::HoldsNul(path))
    return Failed(SaveStage::kCreate, ERROR_INVALID_NAME);
  if (windows::NamesDeviceOrPipe(path)) return Failed(SaveStage::kCreate, kNotRegularFile);
  std::u16string fullPath;
  if (const DWORD error = windows::FullPathName(path, fullPath); error != 0) {
    return Failed(SaveStage::kCreate, static_cast<OsError>(error));
  }
  const std::wstring target = windows::Wide(fullPath);

  windows::Handle held;
  bool exists = false;
  if (const OsError error = HoldExistingList(target, held, exists); error != kOk) {
    return Failed(SaveStage::kCreate, error);
  }
  TempFile temp;
  if (const OsError created = temp.Create(target); created != kOk) {
    return Failed(SaveStage::kCreate, created);
  }
  if (const DWORD written = windows::WriteAll(temp.Get(), bytes); written != 0) {
    return Failed(SaveStage::kWrite, static_cast<OsError>(written));
  }
  if (!FlushFileBuffers(temp.Get())) return Failed(SaveStage::kWrite, LastError());
  temp.CloseForReplace();
  held.Reset();
  if (const OsError replaced = PutInPlace(target, temp.Name(), exists); replaced != kOk) {
    return Failed(SaveStage::kCreate, replaced);
  }
  temp.Commit();
  return {};
}

// --- Last-write time ---

namespace {

// The file the name leads to, opened for writing from a handle that opened it for its
// attributes alone, once that handle showed the digested file: no folder, not marked
// read-only. A name that now leads to another file (a link to somebody else's file
// swapped in) is never opened for writing. The digest read a file on a disk, so a handle
// with its volume serial number and file index is one; the type is not asked again (under
// Wine, asking it lets the time setting move the access time too).
bool OpenDigestedFile(std::u16string_view path, const FileId& digested, windows::Handle& file) {
  windows::Handle held;
  BY_HANDLE_FILE_INFORMATION info;
  if (HoldForAttributes(path, held) != kOk || !GetFileInformationByHandle(held.Get(), &info)) {
    return false;
  }
  if (IdOf(info) != digested) return false;
  // Marked read-only: passed over, for every account.
  if (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) return false;
  // Other writers may go on; no reader (a digest in progress) and no delete meanwhile.
  file.Reset(ReOpenFile(held.Get(), GENERIC_WRITE, FILE_SHARE_WRITE, 0));
  return file.Valid();
}

}  // namespace

void SetLastWriteTime(std::u16string_view path, int64_t unixMillis, const FileId& digested) {
  if (path.empty() || windows::HoldsNul(path) || windows::NamesDeviceOrPipe(path)) return;
  windows::Handle file;
  if (!OpenDigestedFile(path, digested, file)) return;
  const int64_t ticks = unixMillis * 10000 + windows::kFileTimeAtUnixEpoch;
  FILETIME lastWrite;
  lastWrite.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFF);
  lastWrite.dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(ticks) >> 32);
  SetFileTime(file.Get(), nullptr, nullptr, &lastWrite);
}

}  // namespace tressik::platform
