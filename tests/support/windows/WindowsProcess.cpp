/*
 * Starts child processes with chosen standard handles and either waits for them or keeps them
 * alive beside the test. RunWindowsProgram sends output to files, waits for the child to end and
 * only then reads the files back, so no pipe can fill up and block the child. HeldByOtherProcess
 * instead talks to its helper over two pipes: one brings the answer that the file is held, the
 * other keeps the helper waiting until it is closed. Both go through StartWithHandles, and both
 * close their own copies of the child's handles once it has been started.
 */
#include "WindowsProcess.h"

#include <filesystem>
#include <stdexcept>

#include "TestSupport.h"
#include "Utf8.h"

namespace tressik::test {

namespace {

[[noreturn]] void Fail(const std::string& what) {
  throw std::runtime_error(what + ": system error " + std::to_string(GetLastError()));
}

HANDLE InheritableFile(const std::wstring& path, DWORD access, DWORD disposition) {
  // The TRUE makes the handle inheritable; without it the child could not use the handle as a
  // standard stream.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  const HANDLE file = CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  &inherit, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) Fail("CreateFileW");
  return file;
}

std::wstring TempFileName() {
  wchar_t folder[MAX_PATH + 1];
  wchar_t name[MAX_PATH + 1];
  // With 0 as the number, GetTempFileNameW picks an unused name and creates the empty file, which
  // reserves it. Deleting the file is left to the caller.
  if (GetTempPathW(MAX_PATH + 1, folder) == 0 || GetTempFileNameW(folder, L"trs", 0, name) == 0) {
    Fail("GetTempFileNameW");
  }
  return name;
}

std::string ReadAll(const std::wstring& path) {
  return ReadBytes(EncodeUtf8(std::u16string(path.begin(), path.end())));
}

// Starts program on this command line with these standard handles, which it inherits (in
// a folder of its own when cwd is not null); false when it could not be started.
bool StartWithHandles(const std::wstring& program, std::wstring line, const wchar_t* cwd, HANDLE in,
                      HANDLE out, HANDLE err, PROCESS_INFORMATION& process) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  // The line is a copy of its own: CreateProcessW may write into it.
  return CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, cwd,
                        &startup, &process) != 0;
}

}  // namespace

bool RunningUnderWine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

std::string HostPath(const std::string& path) {
  if (path.empty() || path[0] != '/') return path;
  // For example, "/home/me/a" becomes "Z:\home\me\a".
  std::string windows = "Z:" + path;
  for (char& c : windows) {
    if (c == '/') c = '\\';
  }
  return windows;
}

std::wstring WidePath(const std::string& utf8) {
  const std::u16string text = DecodeUtf8Lenient(utf8);
  return std::wstring(text.begin(), text.end());
}

WinRunResult RunWindowsProgram(const std::wstring& program, const std::wstring& commandLine,
                               const WinRunOptions& options) {
  const std::wstring outPath = options.stdoutPath.empty() ? TempFileName() : options.stdoutPath;
  const std::wstring errPath = TempFileName();
  // A handle given by the caller stays the caller's: it is neither closed here nor read back.
  const bool ownOut = options.stdoutHandle == nullptr;
  const HANDLE out =
      ownOut ? InheritableFile(outPath, GENERIC_WRITE, CREATE_ALWAYS) : options.stdoutHandle;
  const HANDLE err = InheritableFile(errPath, GENERIC_WRITE, CREATE_ALWAYS);
  const HANDLE in = InheritableFile(L"NUL", GENERIC_READ, OPEN_EXISTING);
  PROCESS_INFORMATION process{};
  const bool started =
      StartWithHandles(program, commandLine, options.cwd.empty() ? nullptr : options.cwd.c_str(),
                       in, out, err, process);
  if (ownOut) CloseHandle(out);
  CloseHandle(err);
  CloseHandle(in);
  if (!started) Fail("CreateProcessW");
  WinRunResult result;
  // A guard against a hung test, not a measurement.
  if (WaitForSingleObject(process.hProcess, 120000) != WAIT_OBJECT_0) {
    TerminateProcess(process.hProcess, 1);
    // TerminateProcess only asks for the end, so this second wait makes sure the process is gone
    // before its exit code and output files are read.
    WaitForSingleObject(process.hProcess, INFINITE);
    result.timedOut = true;
  }
  GetExitCodeProcess(process.hProcess, &result.exitCode);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  if (ownOut && options.stdoutPath.empty()) result.out = ReadAll(outPath);
  // Also removes the temporary file that was reserved but not used when the caller gave a handle.
  if (options.stdoutPath.empty()) DeleteFileW(outPath.c_str());
  result.err = ReadAll(errPath);
  DeleteFileW(errPath.c_str());
  return result;
}

HeldByOtherProcess::HeldByOtherProcess(const std::string& helper, const std::string& path,
                                       const char* mode) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE readyRead = nullptr, readyWrite = nullptr, releaseRead = nullptr;
  if (!CreatePipe(&readyRead, &readyWrite, &inherit, 0)) Fail("CreatePipe");
  if (!CreatePipe(&releaseRead, &FRelease, &inherit, 0)) Fail("CreatePipe");
  // The ends kept here must not reach the helper. If it inherited a copy of FRelease, its standard
  // input would stay open after the destructor closes this one.
  SetHandleInformation(readyRead, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(FRelease, HANDLE_FLAG_INHERIT, 0);
  PROCESS_INFORMATION process{};
  const std::wstring program = WidePath(helper);
  const std::wstring line = L"\"" + program + L"\" \"" + WidePath(path) + L"\" " +
                            std::wstring(mode, mode + std::char_traits<char>::length(mode));
  const bool started =
      StartWithHandles(program, line, nullptr, releaseRead, readyWrite, readyWrite, process);
  // With this copy closed, the helper side holds the only write ends, so ReadFile fails instead of
  // waiting forever if the helper ends without an answer.
  CloseHandle(readyWrite);
  CloseHandle(releaseRead);
  if (!started) {
    CloseHandle(readyRead);
    Fail("CreateProcessW hold_file_windows");
  }
  CloseHandle(process.hThread);
  FProcess = process.hProcess;
  // The helper answers one byte once it holds the file: "1", or "0" when the open failed.
  char answer = 0;
  DWORD got = 0;
  const BOOL read = ReadFile(readyRead, &answer, 1, &got, nullptr);
  CloseHandle(readyRead);
  if (!read || got != 1 || answer != '1') {
    // A constructor that throws does not get its destructor run, so the pipe and the process are
    // released by hand.
    this->~HeldByOtherProcess();
    throw std::runtime_error("hold_file_windows could not hold " + path);
  }
}

HeldByOtherProcess::~HeldByOtherProcess() {
  // Closing comes before the wait, since it is the helper's signal to finish. The wait of up to 60
  // seconds then gives it time to let go of the file before the test goes on.
  if (FRelease != nullptr) CloseHandle(FRelease);
  FRelease = nullptr;
  if (FProcess != nullptr) {
    WaitForSingleObject(FProcess, 60000);
    CloseHandle(FProcess);
  }
  FProcess = nullptr;
}

}  // namespace tressik::test
