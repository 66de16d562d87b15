#pragma once
// The one seam between Tressik and the operating system. Everything that calls the OS
// (files, locks, the locale's charset, the console, clocks, error texts) is declared here
// and implemented per host (linux/, windows/); nothing else includes OS headers.
//
// Errors come back as OsError values rather than exceptions: the callers know which
// system error class and message form each failure must become.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tressik::platform {

// 0 is success; positive values are the OS's own codes; negative values are ours.
using OsError = int;
inline constexpr OsError kOk = 0;
// Another process holds a conflicting lock: "The file is being used by another process".
inline constexpr OsError kSharingViolation = -1;
// A FIFO, socket, character device or folder where file content was expected:
// "Not a regular file".
inline constexpr OsError kNotRegularFile = -2;
// The file changed size or modification time while it was being read.
inline constexpr OsError kChangedWhileRead = -3;
// Another file took the name between the test of its type and the open.
inline constexpr OsError kFileReplaced = -4;

// The OS's text for an error, trailing blanks, line ends and full stops removed.
std::u16string ErrorText(OsError error);
// Codes the callers need to tell apart, without naming errno values themselves.
bool IsNotFound(OsError error);
bool IsNoSpace(OsError error);

// Threads: everything here may be called from several threads at once (a digest per
// thread, say): the conversions through the locale's charset take turns on its shared
// converter. The exception is InitProcess, which sets the process's locale and charset:
// call it before any other thread uses this seam.
//
// Once at program start: the locale from the environment, SIGPIPE and SIGXFSZ ignored so
// that failed writes come back as errors. Safe to call again after setlocale() in tests.
void InitProcess();

// --- The locale's charset: the "system's 8-bit code page" of this host. ---
// Every conversion below (and every file operation that names a file) may be called from
// any thread; InitProcess, which re-reads the locale, only while no other thread runs.
// The C/POSIX locale's ASCII counts as UTF-8.
bool LocaleIsUtf8();
std::string LocaleCharsetName();
// Never fails and loses no byte: a byte the charset cannot decode becomes the lone
// surrogate U+DC00 + byte (U+DC80 to U+DCFF), which EncodeFileName turns back into it.
std::u16string DecodeLocale(std::string_view bytes);
// Lossy, for text shown to a person: characters the charset lacks, lone surrogates
// included, become "?".
std::string EncodeLocale(std::u16string_view text);
// File names: the exact bytes, so that a name always means the file its bytes name; or
// nothing (such a name names no file) when a character has no form in the charset, or the
// bytes would not decode back to the same name.
std::optional<std::string> EncodeFileName(std::u16string_view name);
std::u16string DecodeFileName(std::string_view bytes);

// --- Process ---
// Full path of the running program's own file, as it was started (a program file deleted
// or replaced since still names the path it had). Fails, with the OS's error, when the
// system cannot tell it (no /proc): there is then no path to fall back on.
OsError OwnProgramPath(std::u16string& path);
// The current folder joined with a relative path; "." and repeated "/" folded, ".." kept
// (after a link it leads elsewhere than a lexical fold would), links not resolved: the
// file the system would open. Fails only when the current folder cannot be read.
OsError GetFullPath(std::u16string_view path, std::u16string& fullPath);
// GetFullPath, or the path unchanged when it cannot be formed (for messages).
std::u16string ExpandFileName(std::u16string_view path);
// The program's arguments after its own name, as this host hands them over (here the
// kernel's argv, already split; a host with one command-line text splits it by its rule).
std::vector<std::u16string> ProgramArguments(int argc, const char* const* argv);
// The processors this process may run on (its affinity, which taskset or a container's
// limit narrows), at least 1.
unsigned UsableProcessors();

// --- The host's conventions for paths and console text ---
// Where the extension of the path's last name begins (its last "."), or npos when the
// last name has none. Here "/" is the only separator; ":" is an ordinary character.
std::size_t ExtensionStart(std::u16string_view path);
// The folder part of a full path: everything before its last separator, or the root
// folder itself for an entry directly in it. Empty when the path holds no separator.
std::u16string FolderOf(std::u16string_view fullPath);
// The host's own tests of a path's form, before anything is looked up, in the host's
// order: too long for the host, or not a path at all (here: empty, or holding a NUL).
// ":" and "<>| are ordinary characters here.
enum class PathSyntax { kValid, kTooLong, kUnsupportedFormat, kInvalidCharacters };
PathSyntax CheckPathSyntax(std::u16string_view path);
// The end of a line on the console: what scripts and pipes on this host expect. The hash
// list file keeps CR LF on every host.
std::u16string_view ConsoleLineEnd();
// Console text as the bytes for standard output and standard error; a character the
// console's charset lacks becomes "?".
std::string EncodeConsoleText(std::u16string_view text);

// --- Existence tests ---
// An entry at the path that is not a folder, links followed; an empty path fails.
bool FileExists(std::u16string_view path);
// The same test, telling as well the size its own look at the entry measured, when that
// entry is a regular file (links followed): no call of its own. Nothing otherwise (not
// there, no regular file, or its attributes could not be read).
bool FileExists(std::u16string_view path, std::optional<int64_t>& regularFileSize);
// A folder at the path, links followed; access denied passes.
bool DirectoryExists(std::u16string_view path);

// --- Files ---
struct FileStamp {
  int64_t size = 0;
  int64_t mtimeSec = 0;
  int64_t mtimeNsec = 0;
  bool operator==(const FileStamp&) const = default;
};

// What tells whether a file was changed or replaced since someone last looked: which file
// the name leads to (here the device and inode numbers, links followed), its size and its
// last-write time. Two looks at an unchanged file give equal identities.
struct FileIdentity {
  bool exists = false;  // false: nothing at the path, and every other field is 0
  uint64_t volume = 0;
  uint64_t file = 0;
  FileStamp stamp;
  bool operator==(const FileIdentity&) const = default;
};
// The identity of the file at path; kOk with exists false when there is none (not found,
// or a folder on the way is missing); the error when the system cannot tell.
OsError GetFileIdentity(std::u16string_view path, FileIdentity& identity);

// An open file, closed by the destructor on every path.
class File {
 public:
  File() = default;
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Read-only, other readers allowed, writers locked out (a shared lock; a conflicting
  // lock fails at once). Regular files and block devices only: the type is checked before
  // the open, so anything else is never opened, and the open confirms it got that same
  // file. The access time stays as it was where the system allows (owner or root).
  // A file larger than the kernel's own read-ahead gets a sequential-access hint.
  //
  // When exists is given, it receives the outcome of the file existence test (FileExists)
  // as well, for a caller that opens a file right after testing it: when the test fails,
  // nothing is open and the error is of no interest. An open that succeeds proves the
  // entry is there, so the test then costs no call of its own.
  OsError OpenRead(std::u16string_view path, bool* exists = nullptr);

  bool IsOpen() const { return FHandle != kNoHandle; }
  // The stamp measured by the open that succeeded last: what a later Stamp compares with
  // to tell whether anyone wrote meanwhile, without measuring the file a second time.
  const FileStamp& OpenStamp() const { return FOpenStamp; }
  // A file of the kernel's pseudo-filesystems (/proc, /sys, cgroups): its measured size is
  // not its length, so its content is read until the end reports itself.
  bool ReadsToEnd() const { return FReadsToEnd; }
  // Up to count bytes; returns the number delivered (0 at the end) or -1 when the read
  // failed. A regular file delivers everything asked for up to its end in one call.
  int64_t Read(void* buffer, int64_t count);
  // Reads of this file since it was opened that had to wait for the disk: some of their
  // bytes were not in memory yet. A host or file system that cannot tell counts none.
  // Counted by the thread that reads; another thread asks only once the reading is over.
  uint64_t ReadsThatWaited() const { return FReadsThatWaited; }
  OsError Stamp(FileStamp& stamp) const;
  OsError Seek(int64_t position);
  void Close();

 private:
  // The host's handle, opaque outside the platform files: a number wide enough for any
  // host's kind of handle.
  using THandle = std::intptr_t;
  static constexpr THandle kNoHandle = -1;
  void Adopt(THandle handle, const FileStamp& stamp, bool toEnd);

  THandle FHandle = kNoHandle;
  FileStamp FOpenStamp;
  bool FReadsToEnd = false;
  uint64_t FReadsThatWaited = 0;
};

// Replaces the file at path with bytes, never leaving a half-written file behind:
// the bytes go to a temporary file in the same folder, are flushed to disk, and then
// take the list's name in one rename. The existing file keeps its permission bits and is
// held under an exclusive lock meanwhile, so readers that lock fail at once. Where the host
// has permission bits, a new file is readable and writable by its owner alone.
enum class SaveStage { kNone, kCreate, kWrite };
struct SaveResult {
  SaveStage failedAt = SaveStage::kNone;
  OsError error = kOk;
};
SaveResult SaveFileAtomically(std::u16string_view path, std::string_view bytes);

// Sets the last-write time (milliseconds since the epoch, UTC) of an existing file,
// leaving its access time alone. Passes silently over anything it may not write: a file
// without write permission bits (also as root), a failed write open, a file another
// process holds under a lock. Never creates, never waits, never blocks on a FIFO.
void SetLastWriteTime(std::u16string_view path, int64_t unixMillis);

// --- Clocks ---
// Current time in milliseconds since the epoch (UTC), truncated to the millisecond.
int64_t CurrentTimeMillis();
// Low 32 bits of a monotonic nanosecond clock: the seed of the refresh's generator.
uint32_t HighResolutionCounter();

// --- Standard streams ---
bool StdOutIsTerminal();
// Writes all bytes (retrying partial writes and interrupts); kOk or the error.
OsError WriteStdOut(std::string_view bytes);
// Best effort, for the last-resort report.
void WriteStdErr(std::string_view bytes);

}  // namespace tressik::platform
