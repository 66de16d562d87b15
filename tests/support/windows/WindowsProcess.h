#pragma once
// Starting Windows programs from a test the way a user's shell or a scheduled task does:
// CreateProcessW with the exact command-line text (no re-quoting by a starter), standard
// output and error into files, standard input the NUL device. And a second process that
// holds a file open in a given sharing mode while a test runs.

#include <windows.h>

#include <string>

namespace tressik::test {

// True under Wine, whose ntdll tells its version: for the few rows where Wine's behaviour
// differs from Windows' in a way the test cannot see past.
bool RunningUnderWine();

// A path of the build handed over in its Unix form (/home/me/tressik/build/...) as Wine names it: on the
// drive Z:, which Wine maps to the Unix root. A Windows path is returned as it is.
std::string HostPath(const std::string& path);
std::wstring WidePath(const std::string& utf8);

// Closes a handle on every path.
class WindowsHandle {
 public:
  explicit WindowsHandle(HANDLE handle) : FHandle(handle) {}
  ~WindowsHandle() {
    if (FHandle != INVALID_HANDLE_VALUE && FHandle != nullptr) CloseHandle(FHandle);
  }
  WindowsHandle(const WindowsHandle&) = delete;
  WindowsHandle& operator=(const WindowsHandle&) = delete;
  HANDLE Get() const { return FHandle; }

 private:
  HANDLE FHandle;
};

struct WinRunResult {
  DWORD exitCode = 0;
  bool timedOut = false;
  std::string out;  // standard output, exact bytes
  std::string err;  // standard error, exact bytes
};

struct WinRunOptions {
  std::wstring cwd;         // empty: this process's
  std::wstring stdoutPath;  // empty: a temporary file read into WinRunResult::out
  // When given: the child's standard output is this inheritable handle (a console, say),
  // and WinRunResult::out stays empty.
  HANDLE stdoutHandle = nullptr;
};

// Runs program with exactly this command line (the program's own name as its first word,
// as a shell would write it) and waits for it.
WinRunResult RunWindowsProgram(const std::wstring& program, const std::wstring& commandLine,
                               const WinRunOptions& options = {});

// tests/windows/helpers/hold_file_windows.exe holding path open until the object goes:
// "write" opens it for writing (other readers and writers allowed), "read" for reading
// with other readers allowed only.
class HeldByOtherProcess {
 public:
  HeldByOtherProcess(const std::string& helper, const std::string& path, const char* mode);
  ~HeldByOtherProcess();
  HeldByOtherProcess(const HeldByOtherProcess&) = delete;
  HeldByOtherProcess& operator=(const HeldByOtherProcess&) = delete;

 private:
  HANDLE FProcess = nullptr;
  HANDLE FRelease = nullptr;  // the helper's standard input: closing it lets the file go
};

}  // namespace tressik::test
