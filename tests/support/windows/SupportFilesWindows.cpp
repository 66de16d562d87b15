// The Windows forms of the suites' file helpers: temporary folders, byte-exact files,
// current folders, and a digest oracle from the system's own cryptographic provider.
#include <windows.h>
// After windows.h, whose types it uses.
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

[[noreturn]] void Fail(const std::string& what) {
  throw std::runtime_error(what + ": system error " + std::to_string(GetLastError()));
}

std::filesystem::path PathOf(const std::string& path) {
  return std::filesystem::path(WidePath(path));
}

std::string Utf8Of(const std::filesystem::path& path) {
  const std::wstring wide = path.wstring();
  return EncodeUtf8(std::u16string(wide.begin(), wide.end()));
}

// Attributes that would keep a test's folder from being removed.
void ClearReadOnly(const std::filesystem::path& root) {
  std::error_code ignored;
  for (auto it = std::filesystem::recursive_directory_iterator(root, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    SetFileAttributesW(it->path().c_str(), FILE_ATTRIBUTE_NORMAL);
  }
}

}  // namespace

TempDir::TempDir() {
  wchar_t base[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, base);
  if (length == 0) Fail("GetTempPathW");
  for (unsigned attempt = 0;; ++attempt) {
    const std::wstring name = std::wstring(base, length) + L"tressik-test-" +
                              std::to_wstring(GetCurrentProcessId()) + L"-" +
                              std::to_wstring(GetTickCount()) + L"-" + std::to_wstring(attempt);
    if (CreateDirectoryW(name.c_str(), nullptr)) {
      FPath = Utf8Of(name);
      return;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS || attempt > 100) Fail("CreateDirectoryW");
  }
}

TempDir::~TempDir() {
  ClearReadOnly(PathOf(FPath));
  std::error_code ignored;
  std::filesystem::remove_all(PathOf(FPath), ignored);
}

std::string TempDir::operator/(std::string_view name) const {
  return FPath + "\\" + std::string(name);
}

void WriteBytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(PathOf(path), std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot create " + path);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string ReadBytes(const std::string& path) {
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
  if (!CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT)) {
    Fail("CryptAcquireContextW");
  }
  HCRYPTHASH hash = 0;
  std::string digest;
  if (CryptCreateHash(provider, CALG_MD5, 0, 0, &hash)) {
    BYTE value[16];
    DWORD size = sizeof value;
    if (CryptHashData(hash, reinterpret_cast<const BYTE*>(bytes.data()),
                      static_cast<DWORD>(bytes.size()), 0) &&
        CryptGetHashParam(hash, HP_HASHVAL, value, &size, 0) && size == 16) {
      static const char kDigits[] = "0123456789ABCDEF";
      for (const BYTE b : value) {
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

ScopedLocale::ScopedLocale(const std::string&) {}
ScopedLocale::~ScopedLocale() = default;

bool RunningAsRoot() {
  return false;
}

}  // namespace tressik::test
