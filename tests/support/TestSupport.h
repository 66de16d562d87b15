#pragma once
// The one set of helpers shared by the test suites: temporary folders, files written and
// read byte by byte, bytes and text for tables and messages, running a built program as a
// child process with its output captured, a digest oracle independent of our own code,
// locales and current folders for one scope, locks held as another process would hold
// them, file times (FileTimes.h) and readable forms of the system's own values.
//
// Every helper throws std::runtime_error (with the OS's text) when the fixture itself
// cannot be set up; GoogleTest reports such an exception as a failure of the test.

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Bytes.h"
#include "Errors.h"
#include "FileTimes.h"
#include "Platform.h"
#include "StringList.h"
#include "Utf8.h"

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
// Sends the file back to the disk, out of memory; true when none of it is in memory
// afterwards. False also where the file system keeps files in memory only (tmpfs): a
// caller skips with that reason.
bool DropFromPageCache(const std::string& path);
// The same, then the file's first length bytes (a whole number of pages) read back into
// memory alone; true when the rest stayed on the disk.
bool KeepOnlyStartInMemory(const std::string& path, off_t length);
// Whether the kernel opens a file only when it is a regular file, in the open itself
// (openat2 with OPENAT2_REGULAR, Linux 7.2 and later).
bool KernelOpensOnlyRegularFiles();
// Copies a file and makes the copy executable (rwxr-xr-x).
void CopyExecutable(const std::string& from, const std::string& to);
// The process's current folder.
std::string CurrentDir();

// Makes a folder the process's current folder until the object goes; the previous one
// comes back then (if it still exists).
class ScopedCurrentDir {
 public:
  explicit ScopedCurrentDir(const std::string& folder);
  ~ScopedCurrentDir();
  ScopedCurrentDir(const ScopedCurrentDir&) = delete;
  ScopedCurrentDir& operator=(const ScopedCurrentDir&) = delete;

 private:
  std::string FSaved;
};

// Text -> bytes in the list file's UTF-16 forms, without a byte-order mark.
std::string Utf16LE(std::u16string_view text);
std::string Utf16BE(std::u16string_view text);
// Every line followed by CR LF, the way the admin tool writes a hash list.
std::string CrLfLines(const std::vector<std::string>& lines);

// Byte strings written as hexadecimal pairs ("EF BB BF 41"), for readable tables; blanks
// between the pairs are passed over.
std::string Hex(std::string_view pairs);
// The reverse, for comparisons whose failure messages must show bytes: "EF BB BF 41".
std::string ToHex(std::string_view bytes);
// Text in printable ASCII, every other code unit as \uXXXX: stable test names and messages.
std::string Escaped(std::u16string_view text);
// Bytes of a UTF-8 literal to UTF-16 (each ill-formed sequence as U+FFFD), for names and
// tables.
inline std::u16string U16(std::string_view utf8) {
  return DecodeUtf8Lenient(utf8);
}
// prefix, the number and suffix ("f", 3, ".bak" -> "f3.bak"). Built by appending: GCC 12
// misreads "text" + string as an overlapping copy under -Werror=restrict.
std::string Numbered(std::string prefix, int number, std::string_view suffix = "");
// Deterministic filler bytes; a different seed gives different bytes.
std::string PatternBytes(std::size_t size, unsigned seed = 1);

// How the child's standard output is set up.
enum class StdoutMode {
  kCapture,              // a pipe read into RunResult::out
  kClosed,               // file descriptor 1 closed
  kDevFull,              // /dev/full: every write fails with ENOSPC
  kBrokenPipe,           // a pipe whose read end is closed before the child starts: EPIPE
  kFile,                 // RunOptions::stdoutPath, created or emptied
  kTerminal,             // a pseudo-terminal read into RunResult::out (its line discipline turns
                         // "\n" into "\r\n")
  kNonBlockingFullPipe,  // a pipe of one page that the child gets non-blocking, read into
                         // RunResult::out only once it is full, or too full for the write
                         // the child waits to make (or the child has ended): the child
                         // surely meets a full pipe it was not told to wait on
  kGiven,                // RunOptions::stdoutFd, which the caller reads while the child runs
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
  // For StdoutMode::kGiven: the write end of the caller's pipe, say. The caller keeps it and
  // closes its own copy once the child runs (onStart), so that its reads end with the child.
  int stdoutFd = -1;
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

// The first processor this process may use: a run confined to it has one processor.
int FirstProcessor();

// Runs program (a path) and waits for it.
RunResult RunProgram(const std::string& program, const RunOptions& options = {});

// Digest text of the file as coreutils' md5sum computes it, in uppercase: an oracle that
// shares no code with the system under test.
std::string Md5sumOf(const std::string& path);

// True when the C library can load the locale (for instance "en_US.ISO-8859-1").
bool LocaleAvailable(const std::string& name);
// Why a test skips without the locale, with the command that installs it.
std::string LocaleMissing(const std::string& name);
// The 8-bit locale the suites use where the system's code page is not UTF-8.
inline constexpr const char* kLatin1Locale = "en_US.ISO-8859-1";
// The name of the 8-bit charset the programs take (Linux: the locale's codeset; Windows:
// "CP" and the ANSI code page), for failure messages and skips.
std::string LocaleCharsetName();

// Whether the host's error code says the disk or the quota is full: a write found no room.
bool IsNoSpace(platform::OsError error);

// Runs a test under a named locale: the environment's LC_ALL is set and the platform
// re-reads the locale and its charset, as a program started in that environment would.
// The previous locale and LC_ALL come back when the object goes.
class ScopedLocale {
 public:
  explicit ScopedLocale(const std::string& name);
  ~ScopedLocale();
  ScopedLocale(const ScopedLocale&) = delete;
  ScopedLocale& operator=(const ScopedLocale&) = delete;

  // False when the locale is not installed (LocaleAvailable); nothing was changed then.
  bool Active() const { return FActive; }

 private:
  bool FActive = false;
  std::optional<std::string> FOldEnvironment;
  std::string FOldLocale;
};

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

// --- Rows that root's privileges would pass ---

// True when this process runs as root, whose privileges pass over file modes.
bool RunningAsRoot();
// Runs the current test again in a child process as the unprivileged user "nobody"
// (through setpriv) and expects it to run and pass there. For rows about what file modes
// deny, when the suite runs as root: call it and return, and the row proves its point as
// an ordinary account. The child's temporary folders lie in a folder that user owns.
void ExpectPassesAsUnprivilegedUser();

// --- The system's own values ---

// The bytes of a text, as the digest classes take them.
TBytes BytesOf(std::string_view bytes);

// "ClassName: Message" (UTF-8) of the exception the call raised, for comparisons that
// show both parts at once; `none` when the call returned.
template <typename Call>
std::string Raised(Call&& call, std::string_view none = "(nothing raised)") {
  try {
    call();
  } catch (const Exception& error) {
    return EncodeUtf8(error.ClassName()) + ": " + EncodeUtf8(error.Message());
  }
  return std::string(none);
}

// "ANSI", "UTF-8", "UTF-16LE", "UTF-16BE", or "none" for a list never loaded.
const char* EncodingName(std::optional<TListEncoding> encoding);

}  // namespace tressik::test
