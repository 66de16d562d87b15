// Process start, the program's own path and arguments, clocks and the standard streams.

#include <bit>
#include <string>
#include <vector>

#include "CommandLineSplit.h"
#include "Platform.h"
#include "PlatformWindowsInternal.h"
#include "Utf8.h"

namespace tressik::platform {

void InitProcess() {
  // A console tool that scheduled tasks run: no dialog may ever wait for a person (a drive
  // without a disk, a file that cannot be opened, a crash). Failures come back as errors.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX | SEM_NOGPFAULTERRORBOX);
}

OsError OwnProgramPath(std::u16string& path) {
  // The buffer grows until the whole path fits: beyond 260 characters a long-path aware
  // program is started from a path of up to 32767.
  std::vector<wchar_t> buffer(MAX_PATH + 1);
  for (;;) {
    const DWORD size = static_cast<DWORD>(buffer.size());
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), size);
    if (length == 0) return static_cast<OsError>(GetLastError());
    if (length < size) {
      path = windows::Narrow16(std::wstring_view(buffer.data(), length));
      return kOk;
    }
    if (buffer.size() > 65536) return ERROR_INSUFFICIENT_BUFFER;
    buffer.resize(buffer.size() * 2);
  }
}

std::vector<std::u16string> ProgramArguments() {
  // The one command-line text, split by the checker's own rule; the C runtime's argv
  // follows other rules (backslash escapes, quotes inside words).
  const wchar_t* const line = GetCommandLineW();
  if (line == nullptr) return {};
  return CommandLineArguments(windows::Narrow16(line));
}

unsigned UsableProcessors() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system) || process == 0) return 1;
  return static_cast<unsigned>(std::popcount(static_cast<uint64_t>(process)));
}

std::optional<std::string> EnvironmentVariable(const char* name) {
  const std::wstring wideName(name, name + std::char_traits<char>::length(name));
  std::vector<wchar_t> value(64);
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    const DWORD length =
        GetEnvironmentVariableW(wideName.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (length == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    // A length beyond the buffer is the size the value needs, its end included.
    if (length < value.size()) {
      const std::u16string text(value.begin(), value.begin() + length);
      return EncodeUtf8(text);
    }
    value.resize(length);
  }
}

std::vector<unsigned> UsableProcessorNumbers() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  std::vector<unsigned> numbers;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) return numbers;
  for (unsigned cpu = 0; cpu < 8 * sizeof process; ++cpu) {
    if ((process >> cpu) & 1) numbers.push_back(cpu);
  }
  return numbers;
}

bool KeepThreadOn(unsigned processor) {
  if (processor >= 8 * sizeof(DWORD_PTR)) return false;
  return SetThreadAffinityMask(GetCurrentThread(), DWORD_PTR{1} << processor) != 0;
}

bool KeepThreadOnUsableProcessors() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) return false;
  return SetThreadAffinityMask(GetCurrentThread(), process) != 0;
}

bool RunsAsAdministrator() {
  HANDLE opened = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &opened)) return false;
  const windows::Handle token(opened);
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  return GetTokenInformation(token.Get(), TokenElevation, &elevation, sizeof elevation, &size) &&
         elevation.TokenIsElevated != 0;
}

int64_t CurrentTimeMillis() {
  // The local time to the millisecond, converted to UTC with the time zone's current
  // offset: the time a person reads on the clock, stored as the file system keeps it.
  SYSTEMTIME local;
  GetLocalTime(&local);
  FILETIME localTime;
  FILETIME utc;
  if (!SystemTimeToFileTime(&local, &localTime) || !LocalFileTimeToFileTime(&localTime, &utc)) {
    GetSystemTimeAsFileTime(&utc);
  }
  const int64_t ticks =
      static_cast<int64_t>((static_cast<uint64_t>(utc.dwHighDateTime) << 32) | utc.dwLowDateTime);
  return (ticks - windows::kFileTimeAtUnixEpoch) / 10000;
}

uint32_t HighResolutionCounter() {
  LARGE_INTEGER counter;
  if (QueryPerformanceCounter(&counter)) return static_cast<uint32_t>(counter.QuadPart);
  return GetTickCount();
}

namespace {

// The console itself, not a redirected stream: a character device that answers as a
// console (NUL is a character device too, and no console).
bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
         GetFileType(handle) == FILE_TYPE_CHAR && GetConsoleMode(handle, &mode);
}

}  // namespace

DWORD windows::WriteAll(HANDLE handle, std::string_view bytes) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return ERROR_INVALID_HANDLE;
  while (!bytes.empty()) {
    const DWORD chunk =
        bytes.size() < (size_t{1} << 30) ? static_cast<DWORD>(bytes.size()) : DWORD{1} << 30;
    DWORD written = 0;
    if (!WriteFile(handle, bytes.data(), chunk, &written, nullptr)) return GetLastError();
    // A console or pipe that takes nothing and reports no error would loop for ever.
    if (written == 0) return ERROR_WRITE_FAULT;
    bytes.remove_prefix(written);
  }
  return 0;
}

bool StdOutIsTerminal() {
  return IsConsole(GetStdHandle(STD_OUTPUT_HANDLE));
}

OsError WriteStdOut(std::string_view bytes) {
  return static_cast<OsError>(windows::WriteAll(GetStdHandle(STD_OUTPUT_HANDLE), bytes));
}

void WriteStdErr(std::string_view bytes) {
  (void)windows::WriteAll(GetStdHandle(STD_ERROR_HANDLE), bytes);
}

}  // namespace tressik::platform
