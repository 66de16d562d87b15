#pragma once
// Helpers shared by the test suites: temporary folders, files written and read byte by
// byte, running a built program as a child process with its output captured, a digest
// oracle independent of our own code, and locks held as another process would hold them.
//
// Every helper throws std::runtime_error (with the OS's text) when the fixture itself
// cannot be set up; GoogleTest reports such an exception as a failure of the test.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tressik::test {

// A fresh, empty folder under $TMPDIR (else /tmp), removed with everything in it when the
// object goes. Write bits are restored on the way, so a test may leave read-only folders.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // Absolute, without a trailing "/".
  const std::string& Path() const { return FPath; }
  // Path() + "/" + name.
  std::string operator/(std::string_view name) const;

 private:
  std::string FPath;
};

// Creates or replaces the file with exactly these bytes.
void WriteBytes(const std::string& path, std::string_view bytes);
// Every byte of the file.
std::string ReadBytes(const std::string& path);
// Copies a file and makes the copy executable (rwxr-xr-x).
void CopyExecutable(const std::string& from, const std::string& to);
// The process's current folder.
std::string CurrentDir();

// Text -> bytes in the list file's UTF-16 forms, without a byte-order mark.
std::string Utf16LE(std::u16string_view text);
std::string Utf16BE(std::u16string_view text);
// Every line followed by CR LF, the way the admin tool writes a hash list.
std::string CrLfLines(const std::vector<std::string>& lines);

// How the child's standard output is set up.
enum class StdoutMode {
  kCapture,     // a pipe read into RunResult::out
  kClosed,      // file descriptor 1 closed
  kDevFull,     // /dev/full: every write fails with ENOSPC
  kBrokenPipe,  // a pipe whose read end is closed before the child starts: EPIPE
  kFile,        // RunOptions::stdoutPath, created or emptied
  kTerminal,    // a pseudo-terminal read into RunResult::out (its line discipline turns
                // "\n" into "\r\n")
};

struct RunOptions {
  std::vector<std::string> args;  // after argv[0]
  // argv[0]; empty means the program's path.
  std::string argv0;
  // Changes to this process's environment: a value sets the variable, nullopt removes it.
  std::vector<std::pair<std::string, std::optional<std::string>>> env;
  // The child's current folder; empty keeps this process's.
  std::string cwd;
  // Fed to standard input, which is then closed; standard input is otherwise /dev/null.
  std::string stdinBytes;
  // When not negative: the child's standard input is this descriptor (stdinBytes is then
  // not used). The caller keeps it and, for a pipe, holds the child back until it writes or
  // closes the other end: a handshake with a running child.
  int stdinFd = -1;
  // Called with the child's process id once it runs, before RunProgram waits for it. The
  // id stays the child's (not reaped) until RunProgram returns, so another thread may signal
  // it or watch it meanwhile. It must not throw.
  std::function<void(int pid)> onStart;
  StdoutMode stdoutMode = StdoutMode::kCapture;
  std::string stdoutPath;  // for StdoutMode::kFile
  // A child still running after this many seconds is killed (RunResult::timedOut); a
  // guard against a hung test, not a measurement.
  int killAfterSeconds = 300;
  // RLIMIT_AS of the child in bytes, to make memory run out; 0 leaves the limit alone.
  unsigned long long addressSpaceLimit = 0;
};

struct RunResult {
  int exitCode = -1;   // the exit status when the child exited normally
  int termSignal = 0;  // the signal that ended it otherwise
  bool timedOut = false;
  std::string out;  // standard output, exact bytes (StdoutMode::kCapture)
  std::string err;  // standard error, exact bytes
};

// Runs program (a path) and waits for it.
RunResult RunProgram(const std::string& program, const RunOptions& options = {});

// Digest text of the file as coreutils' md5sum computes it, in uppercase: an oracle that
// shares no code with the system under test.
std::string Md5sumOf(const std::string& path);

// True when the C library can load the locale (for instance "en_US.ISO-8859-1").
bool LocaleAvailable(const std::string& name);

// An open file description holding an open-file-description lock on the whole file, as
// another process (the admin tool saving, or a writer) would hold it. Locks taken on a
// separate open conflict with it even inside this process. Released by the destructor.
class OfdLock {
 public:
  enum Kind { kShared, kExclusive };
  OfdLock(const std::string& path, Kind kind);
  ~OfdLock();
  OfdLock(const OfdLock&) = delete;
  OfdLock& operator=(const OfdLock&) = delete;

 private:
  int FFd = -1;
};

}  // namespace tressik::test
