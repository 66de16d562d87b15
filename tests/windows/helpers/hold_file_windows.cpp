// A second Windows process for the tests: holds a file open in a sharing mode until its
// standard input ends. Usage: hold_file_windows <path> read|write
// It answers one byte on standard output once it holds the file ("1"), or "0" when the
// open failed.
#include <windows.h>

#include <cwchar>

int wmain(int argc, wchar_t** argv) {
  const HANDLE ready = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD written = 0;
  if (argc != 3) {
    WriteFile(ready, "0", 1, &written, nullptr);
    return 2;
  }
  const bool write = std::wcscmp(argv[2], L"write") == 0;
  // A writer that lets others read and write (the way a log or a backup is written), or
  // a reader that lets only other readers in.
  const HANDLE file = CreateFileW(argv[1], write ? GENERIC_WRITE : GENERIC_READ,
                                  write ? FILE_SHARE_READ | FILE_SHARE_WRITE : FILE_SHARE_READ,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  const bool held = file != INVALID_HANDLE_VALUE;
  WriteFile(ready, held ? "1" : "0", 1, &written, nullptr);
  if (!held) return 1;
  char buffer[64];
  DWORD got = 0;
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &got, nullptr) &&
         got > 0) {
  }
  CloseHandle(file);
  return 0;
}
