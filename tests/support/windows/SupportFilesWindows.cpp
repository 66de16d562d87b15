// The Windows forms of the suites' file helpers: temporary folders, byte-exact files,
// current folders, and a digest oracle from the system's own cryptographic provider.
#include <windows.h>
// After windows.h, whose types it uses.
#include <gtest/gtest.h>
#include <wincrypt.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "TestSupport.h"
#include "Utf8.h"
#include "WindowsProcess.h"

namespace tressik::test {

namespace {

// The text carries the calling thread's last error code, so call this right after the Windows call
// that failed, before another one can replace the code.
[[noreturn]] void Fail(const std::string& what) {
  throw std::runtime_error(what + ": system error " + std::to_string(GetLastError()));
}

// Goes through WidePath because a path built from a narrow string would be read in the ANSI code
// page, not as UTF-8.
std::filesystem::path PathOf(const std::string& path) {
  return std::filesystem::path(WidePath(path));
}

// wchar_t is one UTF-16 unit on Windows, so copying unit by unit into a u16string loses nothing,
// surrogate pairs included.
std::string Utf8Of(const std::filesystem::path& path) {
  const std::wstring wide = path.wstring();
  return EncodeUtf8(std::u16string(wide.begin(), wide.end()));
}

// Attributes that would keep a test's folder from being removed.
void ClearReadOnly(const std::filesystem::path& root) {
  std::error_code ignored;
  // An error while opening or advancing turns the iterator into the end iterator, so an unreadable
  // or missing folder ends the loop without an exception. This matters because the TempDir
  // destructor calls it.
  for (auto it = std::filesystem::recursive_directory_iterator(root, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    // Sets the attributes to plain normal, since Windows refuses to delete a file marked
    // read-only.
    SetFileAttributesW(it->path().c_str(), FILE_ATTRIBUTE_NORMAL);
  }
}

}  // namespace

TempDir::TempDir() {
  wchar_t base[MAX_PATH + 1];
  // The returned length leaves out the terminating null, and the path ends in a backslash, so the
  // folder name can be appended directly.
  const DWORD length = GetTempPathW(MAX_PATH + 1, base);
  if (length == 0) Fail("GetTempPathW");
  for (unsigned attempt = 0;; ++attempt) {
    const std::wstring name = std::wstring(base, length) + L"tressik-test-" +
                              std::to_wstring(GetCurrentProcessId()) + L"-" +
                              std::to_wstring(GetTickCount()) + L"-" + std::to_wstring(attempt);
    // CreateDirectoryW fails on a name that is taken, so success proves the folder is new and
    // empty. Only a taken name leads to another try with the next attempt number; any other error,
    // or a taken name once attempt has passed 100, throws.
    if (CreateDirectoryW(name.c_str(), nullptr)) {
      FPath = Utf8Of(name);
      return;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS || attempt > 100) Fail("CreateDirectoryW");
  }
}

TempDir::~TempDir() {
  // Must come before remove_all, which could otherwise stop at a read-only entry. Errors of the
  // removal are dropped, because a destructor must not throw.
  ClearReadOnly(PathOf(FPath));
  std::error_code ignored;
  std::filesystem::remove_all(PathOf(FPath), ignored);
}

std::string TempDir::operator/(std::string_view name) const {
  return FPath + "\\" + std::string(name);
}

void WriteBytes(const std::string& path, std::string_view bytes) {
  // Binary mode keeps each LF as it is; text mode would write CR LF and the file would no longer
  // hold exactly the given bytes.
  std::ofstream out(PathOf(path), std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot create " + path);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string ReadBytes(const std::string& path) {
  // Binary here too: text mode would turn CR LF into LF and take a Ctrl-Z byte as the end of the
  // file.
  std::ifstream in(PathOf(path), std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void CopyExecutable(const std::string& from, const std::string& to) {
  std::filesystem::copy_file(PathOf(from), PathOf(to),
                             std::filesystem::copy_options::overwrite_existing);
}

std::string CurrentDir() {
  return Utf8Of(std::filesystem::current_path());
}

// FSaved is filled before the folder changes. When the change fails the constructor throws, the
// destructor does not run, and the process stays where it was. The current folder belongs to the
// whole process, so other threads see the change as well.
ScopedCurrentDir::ScopedCurrentDir(const std::string& folder) : FSaved(CurrentDir()) {
  std::error_code error;
  std::filesystem::current_path(PathOf(folder), error);
  if (error) throw std::runtime_error("chdir " + folder + ": " + error.message());
}

ScopedCurrentDir::~ScopedCurrentDir() {
  std::error_code ignored;
  std::filesystem::current_path(PathOf(FSaved), ignored);
}

// The system's own MD5 (CryptoAPI): shares no code with the digest under test.
std::string Md5sumOf(const std::string& path) {
  const std::string bytes = ReadBytes(path);
  HCRYPTPROV provider = 0;
  // CRYPT_VERIFYCONTEXT asks for a provider without a stored key container, which hashing does not
  // need.
  if (!CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT)) {
    Fail("CryptAcquireContextW");
  }
  HCRYPTHASH hash = 0;
  // Stays empty unless every hashing step succeeds, so one check at the end covers all failures
  // after the hash and the provider have been released.
  std::string digest;
  if (CryptCreateHash(provider, CALG_MD5, 0, 0, &hash)) {
    BYTE value[16];
    DWORD size = sizeof value;
    if (CryptHashData(hash, reinterpret_cast<const BYTE*>(bytes.data()),
                      static_cast<DWORD>(bytes.size()), 0) &&
        CryptGetHashParam(hash, HP_HASHVAL, value, &size, 0) && size == 16) {
      static const char kDigits[] = "0123456789ABCDEF";
      for (const BYTE b : value) {
        // High half first: the byte 0x3F gives "3" and then "F", in the uppercase form the header
        // promises.
        digest += kDigits[b >> 4];
        digest += kDigits[b & 15];
      }
    }
    CryptDestroyHash(hash);
  }
  CryptReleaseContext(provider, 0);
  if (digest.empty()) Fail("CryptoAPI MD5 of " + path);
  return digest;
}

// The code page is the system's here, not a locale of the process: no suite row that needs
// a named locale runs on Windows.
bool LocaleAvailable(const std::string&) {
  return false;
}

std::string LocaleMissing(const std::string& name) {
  return "the " + name + " locale is a POSIX locale; Windows takes the ANSI code page instead";
}

// FActive keeps its default of false, so Active() reports that nothing was changed, and the
// destructor has nothing to put back.
ScopedLocale::ScopedLocale(const std::string&) {}
ScopedLocale::~ScopedLocale() = default;

// Rows that ask this first therefore take their ordinary path here and need no second run under
// another account.
bool RunningAsRoot() {
  return false;
}

// --- File times, read and set with the system directly ---

namespace {

constexpr int64_t kFileTimeAtUnixEpoch = 116444736000000000LL;

// A FILETIME counts steps of 100 ns in two 32-bit halves, which are joined before the epoch is
// moved to 1970. For example, 15000000 ticks after that epoch give sec 1 and nsec 500000000.
void SplitTicks(const FILETIME& time, int64_t& sec, int64_t& nsec) {
  const int64_t ticks = static_cast<int64_t>((static_cast<uint64_t>(time.dwHighDateTime) << 32) |
                                             time.dwLowDateTime) -
                        kFileTimeAtUnixEpoch;
  sec = ticks / 10000000;
  nsec = ticks % 10000000 * 100;
}

// The reverse of SplitTicks. Whatever is finer than 100 ns is cut off: 250 ns become 2 ticks and
// read back as 200 ns.
FILETIME JoinTicks(int64_t sec, int64_t nsec) {
  const int64_t ticks = sec * 10000000 + nsec / 100 + kFileTimeAtUnixEpoch;
  return FILETIME{static_cast<DWORD>(ticks & 0xFFFFFFFF), static_cast<DWORD>(ticks >> 32)};
}

}  // namespace

FileTimes GetFileTimes(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(WidePath(path).c_str(), GetFileExInfoStandard, &data)) {
    Fail("GetFileAttributesExW " + path);
  }
  FileTimes times;
  SplitTicks(data.ftLastAccessTime, times.atimeSec, times.atimeNsec);
  SplitTicks(data.ftLastWriteTime, times.mtimeSec, times.mtimeNsec);
  return times;
}

void SetFileTimes(const std::string& path, const FileTimes& times) {
  // FILE_WRITE_ATTRIBUTES is enough to set times and asks for no access to the contents.
  // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a folder as well as a file.
  const HANDLE file = CreateFileW(WidePath(path).c_str(), FILE_WRITE_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) Fail("CreateFileW " + path);
  const FILETIME accessed = JoinTicks(times.atimeSec, times.atimeNsec);
  const FILETIME written = JoinTicks(times.mtimeSec, times.mtimeNsec);
  // The null pointer leaves the creation time as it is.
  const BOOL set = SetFileTime(file, nullptr, &accessed, &written);
  CloseHandle(file);
  if (!set) Fail("SetFileTime " + path);
}

int64_t WallClockNanos() {
  FILETIME now;
  GetSystemTimePreciseAsFileTime(&now);
  int64_t sec = 0, nsec = 0;
  SplitTicks(now, sec, nsec);
  return sec * 1000000000 + nsec;
}

// Expects a modification time in whole milliseconds, so the start is rounded down to match. With a
// start of 1234567890 ns, a file stamped in that same millisecond carries 1234000000 and would
// otherwise seem older than the start. The end needs no rounding, as cutting off digits only makes
// a time earlier.
void ExpectModifiedDuring(const std::string& path, int64_t startNanos, int64_t endNanos) {
  const FileTimes times = GetFileTimes(path);
  EXPECT_EQ(times.mtimeNsec % 1000000, 0) << path;
  EXPECT_GE(times.MtimeNanos(), startNanos / 1000000 * 1000000) << path;
  EXPECT_LE(times.MtimeNanos(), endNanos) << path;
}

// --- Another process's hold, as the system's sharing modes give it ---

// A shared hold reads and lets only readers in; an exclusive one lets nobody in. Windows
// handles fit in 32 bits, so the descriptor's int holds one.
OfdLock::OfdLock(const std::string& path, Kind kind) {
  // The file must exist already. An open elsewhere that conflicts with the requested access or
  // sharing makes this fail at once instead of waiting, and the sharing modes also bind other
  // opens in this same process.
  const HANDLE file = CreateFileW(WidePath(path).c_str(),
                                  kind == kShared ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE,
                                  kind == kShared ? FILE_SHARE_READ : 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) Fail("CreateFileW " + path);
  FFd = static_cast<int>(reinterpret_cast<intptr_t>(file));
}

OfdLock::~OfdLock() {
  // Widening through intptr_t extends the sign, which restores the handle value that the
  // constructor narrowed to int.
  CloseHandle(reinterpret_cast<HANDLE>(static_cast<intptr_t>(FFd)));
}

std::string LocaleCharsetName() {
  return "CP" + std::to_string(GetACP());
}

bool IsNoSpace(platform::OsError error) {
  return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL;
}

}  // namespace tressik::test
