#pragma once
// The one seam between Tressik and the operating system. Everything that calls the OS
// (files and their sharing, the system's 8-bit code page, the console, clocks, error
// texts) is declared here and implemented per host (linux/, windows/); nothing else
// includes OS headers. The contracts below hold on every host; how a host meets them is
// told in its own files.
//
// Errors come back as OsError values rather than exceptions: the callers know which
// system error class and message form each failure must become.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tressik::platform {

// 0 is success; positive values are the OS's own codes (errno values, Win32 error codes);
// negative values are ours.
using OsError = int;
inline constexpr OsError kOk = 0;
// Another process holds the file in a conflicting sharing mode (a lock on hosts whose
// sharing is locks): the system's sharing-violation text.
inline constexpr OsError kSharingViolation = -1;
// A device, pipe, socket or other object that is no file on a disk where file content
// was expected: "Not a regular file".
inline constexpr OsError kNotRegularFile = -2;
// The file's stamp (FileStamp) changed while it was being read.
inline constexpr OsError kChangedWhileRead = -3;
// Another file took the name between the test of its type and the open.
inline constexpr OsError kFileReplaced = -4;

// The OS's text for an error, trailing blanks, line ends and full stops removed.
std::u16string ErrorText(OsError error);
// Codes the callers need to tell apart, without naming the host's codes themselves.
bool IsNotFound(OsError error);

// Threads: everything here may be called from several threads at once (a digest per
// thread, say). The exception is InitProcess: call it before any other thread uses this
// seam.
//
// Once at program start, before anything else: whatever the host needs so that the
// system's 8-bit code page is known, a failed write comes back as an error (never as the
// process's silent end), and no failure waits on a dialog. Safe to call again in tests.
void InitProcess();

// --- The system's 8-bit code page: the encoding of a hash list without a mark ---
// (Linux: the locale's charset, whose ASCII in the C locale counts as UTF-8; Windows: the
// ANSI code page.) Every conversion below may be called from any thread.
bool LocaleIsUtf8();
// Whether every character of the code page is one byte (UTF-8 is not): its text then
// decodes line by line exactly as it decodes whole.
bool LocaleIsSingleByte();
// Never fails and loses no byte: a byte the code page cannot decode becomes the lone
// surrogate U+DC00 + byte (U+DC80 to U+DCFF), which EncodeFileName turns back into it.
std::u16string DecodeLocale(std::string_view bytes);
// Lossy, for text shown to a person: each character the code page lacks, lone surrogates
// included, becomes "?", never a similar-looking character of the code page (that would
// name another file).
std::string EncodeLocale(std::u16string_view text);
// The code page's exact bytes for the text, each escaped byte (U+DC80 to U+DCFF) as the
// byte it stands for: the bytes decode back to the same text, or nothing comes back (a
// character has no form of its own in the code page, or the bytes would read as another
// text). For a list's lines, which must name the same files after a save.
std::optional<std::string> EncodeLocaleExactly(std::u16string_view text);
// Whether a list without a mark whose bytes are well-formed UTF-8 holding at least one
// multi-byte sequence is read as UTF-8 rather than in the code page (Windows, where
// today's editors write UTF-8 without a mark; Linux keeps the locale's charset, since
// file names there are bytes and an 8-bit locale maps them one to one). False where the
// code page is UTF-8 itself: it reads such bytes the same way already.
bool ReadsUnmarkedUtf8AsUtf8();
// A name as the code page's exact bytes, for a host whose file names are bytes (and for
// programs handed such bytes): the bytes decode back to the same name, or nothing comes
// back (a character has no form of its own in the code page). Where file names are UTF-16
// (Windows) the file calls below take the text itself.
std::optional<std::string> EncodeFileName(std::u16string_view name);
std::u16string DecodeFileName(std::string_view bytes);

// --- Process ---
// Full path of the running program's own file, as the system reports it for the running
// process (not the first word of its command line), of any length; a program file
// deleted or replaced since still names the path it had. Fails, with the OS's error, when
// the system cannot tell it: there is then no path to fall back on.
OsError OwnProgramPath(std::u16string& path);
// The path resolved against the current folder by the host's rules, links not resolved:
// the name of the file the system would open (Linux: "." and repeated "/" folded, ".."
// kept, since after a link it leads elsewhere; Windows: GetFullPathNameW). Fails, with the
// OS's error, when it cannot be formed.
OsError GetFullPath(std::u16string_view path, std::u16string& fullPath);
// GetFullPath, or the path unchanged when it cannot be formed (for messages).
std::u16string ExpandFileName(std::u16string_view path);
// The program's arguments after its own name, as the host hands them over, taken from the
// host itself rather than from main(): Linux has the kernel's argument vector, already
// split; Windows has one command-line text, split by the checker's rule
// (CommandLineSplit.h), since the C runtime's argv follows other rules.
std::vector<std::u16string> ProgramArguments();
// The processors this process may run on (its affinity, which a starter or a container
// may narrow), at least 1.
unsigned UsableProcessors();
// The same processors by the host's numbers, in ascending order (at least one: an empty
// list stands for "any").
std::vector<unsigned> UsableProcessorNumbers();
// Keeps the calling thread on the one processor from now on; false when the host refuses.
bool KeepThreadOn(unsigned processor);
// The value of the process's environment variable name (ASCII), or nothing when it is not
// set: Linux gives its bytes, Windows its UTF-16 text as UTF-8.
std::optional<std::string> EnvironmentVariable(const char* name);
// Whether the process has the host's administrator rights (Linux: its effective user is
// root; Windows: its token is elevated), which pass over other users' file permissions.
bool RunsAsAdministrator();

// --- The host's conventions for paths and console text ---
// Where the extension of the path's last name begins (its last "."), or npos when a
// separator comes after the last "." or there is none (Linux: "/" is the only separator;
// Windows: "\" and the drive's ":", "/" plays no part).
std::size_t ExtensionStart(std::u16string_view path);
// Where the path's last name begins: just after its last separator, by the same
// separators, or 0 when it holds none.
std::size_t NameStart(std::u16string_view path);
// The folder part of a full path: everything before its last separator, or the root
// folder itself, separator included, for an entry directly in it ("/", "C:\"). Empty
// when the path holds no separator.
std::u16string FolderOf(std::u16string_view fullPath);
// The host's own tests of a path's form, before anything is looked up, in the host's
// order: too long, a format the host does not support, or characters no path may hold
// (Linux: PATH_MAX bytes or more in the locale's charset, an empty text or a NUL; ":" and
// "<>| are ordinary characters of a name and pass; no format is unsupported. Windows: 248
// characters without the extended-length prefix, a ":" after the drive, a blank path,
// control characters and "<>|).
enum class PathSyntax { kValid, kTooLong, kUnsupportedFormat, kInvalidCharacters };
PathSyntax CheckPathSyntax(std::u16string_view path);
// The end of a line on the console: what scripts and pipes on this host expect (Linux
// LF, Windows CR LF). The hash list file keeps CR LF on every host.
std::u16string_view ConsoleLineEnd();
// Console text as the bytes for standard output and standard error, in the console's
// code page when standard output is a console and in the system's 8-bit code page when
// it is redirected; a character the code page lacks becomes "?", as in EncodeLocale.
std::string EncodeConsoleText(std::u16string_view text);

// --- Existence tests ---
// An entry at the path that is not a folder, links followed; an empty path fails.
bool FileExists(std::u16string_view path);
// The same test, telling as well the size its own look at the entry measured, when that
// entry is a regular file (links followed): no call of its own. Nothing otherwise (not
// there, no regular file, or its attributes could not be read).
bool FileExists(std::u16string_view path, std::optional<int64_t>& regularFileSize);
// A folder at the path, links followed; a folder that cannot be looked at for another
// reason than its absence (access denied) passes.
bool DirectoryExists(std::u16string_view path);

// --- Files ---

// Which file a handle or a name leads to, whatever its name: two files that exist at the
// same time never share it (Linux: device and inode numbers; Windows: volume serial number
// and file index).
struct FileId {
  uint64_t volume = 0;
  uint64_t file = 0;
  bool operator==(const FileId&) const = default;
};

// What tells whether anyone wrote a file since someone last looked: its size, its
// last-write time, its change time and which file it is. The change time (Linux: the
// inode's ctime; Windows: ChangeTime) moves with every write and every change of the
// other times, and no program can set it: a rewrite whose last-write time is put back
// still shows.
struct FileStamp {
  int64_t size = 0;
  int64_t mtimeSec = 0;
  int64_t mtimeNsec = 0;
  int64_t ctimeSec = 0;
  int64_t ctimeNsec = 0;
  FileId id;
  bool operator==(const FileStamp&) const = default;
};

// What tells whether a file was changed or replaced since someone last looked: which file
// the name leads to (links followed; volume and file as in FileId), its size and its
// last-write time. Its stamp's change time stays 0: a change of the file's mode or owner
// alone is no change of its content. Two looks at an unchanged file give equal identities.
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

// A folder held by one thread for the opens of several files in it, one after another:
// each name is then looked up in the folder held instead of along its whole path. The
// folder held is the one its path led to when it was first asked for, and only a folder
// whose own last name is no link is held (one reached through such a link is looked up
// along the whole path every time, as without a hold). A folder swapped for a link or
// another folder afterwards does not redirect the opens that follow, and a name that the
// folder held cannot give is looked up along its whole path once more. Linux also holds
// the folder of the process's own descriptors, through which each held file is reopened.
// Closed by the destructor. Windows holds nothing: every open looks up the whole path.
class HeldFolder {
 public:
  HeldFolder() = default;
  ~HeldFolder();
  HeldFolder(const HeldFolder&) = delete;
  HeldFolder& operator=(const HeldFolder&) = delete;

 private:
  friend class File;
  std::intptr_t FHandle = -1;
  // The host's name of the folder asked for last (held, or not holdable).
  std::string FName;
  bool FAsked = false;
  std::intptr_t FDescriptors = -1;
  bool FDescriptorsAsked = false;
};

// An open file, closed by the destructor on every path.
class File {
 public:
  File() = default;
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Read-only, other readers allowed, writers locked out (Windows: FILE_SHARE_READ alone;
  // Linux: a shared lock); a conflicting holder makes the open fail at once with
  // kSharingViolation or the system's sharing-violation code. Only content is read: an
  // object whose reading would act on it (a pipe, a terminal, a port) is refused with
  // kNotRegularFile before it is opened (Linux also reads block devices). The type is
  // that of the file the name leads to when it is looked at, and the file opened is that
  // very file, never whatever the name leads to a moment later (Linux: the name is held
  // with O_PATH, which opens nothing, and the held file is reopened; Windows: see
  // docs/windows.md for what that host lets a program promise). The access time stays as
  // it was where the system allows.
  //
  // When exists is given, it receives the outcome of the file existence test (FileExists)
  // as well, for a caller that opens a file right after testing it: when the test fails,
  // nothing is open and the error is of no interest. An open that succeeds proves the
  // entry is there, so the test then costs no call of its own.
  //
  // Given a folder, the name is looked up in the folder it holds when the path lies there
  // (the folder is held first when it is another one), see HeldFolder.
  OsError OpenRead(std::u16string_view path, bool* exists = nullptr, HeldFolder* folder = nullptr);

  bool IsOpen() const { return FHandle != kNoHandle; }
  // The stamp measured by the open that succeeded last: what a later Stamp compares with
  // to tell whether anyone wrote meanwhile, without measuring the file a second time. Its
  // id says which file the open holds.
  const FileStamp& OpenStamp() const { return FOpenStamp; }
  // A file whose measured size is not its length (a host's generated files): its content
  // is read until the end reports itself. Never on Windows.
  bool ReadsToEnd() const { return FReadsToEnd; }
  // Up to count bytes; returns the number delivered (0 at the end) or -1 when the read
  // failed. A regular file delivers everything asked for up to its end in one call.
  int64_t Read(void* buffer, int64_t count);
  // Read without waiting for the disk: what memory holds of the next count bytes (maybe
  // fewer than asked), 0 at the end, -1 when the read failed, or kNotInMemory when none of
  // them is in memory yet; the system is then asked to read them meanwhile, and the read
  // counts as one that waited. A host that cannot tell reads as Read does.
  static constexpr int64_t kNotInMemory = -2;
  int64_t ReadIfInMemory(void* buffer, int64_t count);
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
  // The one step of closing that is the host's own; the bookkeeping around it is shared.
  static void CloseNativeHandle(THandle handle);

  THandle FHandle = kNoHandle;
  FileStamp FOpenStamp;
  bool FReadsToEnd = false;
  uint64_t FReadsThatWaited = 0;
};

// Replaces the file at path with bytes, never leaving a half-written file behind:
// the bytes go to a temporary file in the same folder, are flushed to disk, and then
// take the list's name in one step (Linux: a rename; Windows: ReplaceFileW, MoveFileExW
// for a new list). The existing file keeps its permissions (Windows: its attributes and
// security) and is held with no sharing while the save starts, so a list that another
// process holds, or that is read-only, fails at kCreate and stays whole. Where the host
// has permission bits, a new file is readable and writable by its owner alone.
enum class SaveStage { kNone, kCreate, kWrite };
struct SaveResult {
  SaveStage failedAt = SaveStage::kNone;
  OsError error = kOk;
};
SaveResult SaveFileAtomically(std::u16string_view path, std::string_view bytes);

// Sets the last-write time (milliseconds since the epoch, UTC) of an existing file,
// leaving its other times alone, when the name still leads to the file digested (its id
// as the digest's open measured it): a name that now leads to another file, or to
// anything but a regular file (Linux: or a block device), is passed over without being
// opened. Passes silently over anything it may not write as well: a file marked read-only
// (also for an administrator or root), one it has no write access to, a file another
// process holds for reading. Never creates, never waits, never opens a device or pipe.
// Linux: nothing is opened for writing (the time is set through a descriptor opened for
// reading, and "held" is a conflicting lock that the system reports). Windows: the file
// is opened for writing with other writers allowed but no readers, and its volume serial
// number and file index are compared before the time is set.
void SetLastWriteTime(std::u16string_view path, int64_t unixMillis, const FileId& digested);

// --- Clocks ---
// Current time in milliseconds since the epoch (UTC), truncated to the millisecond
// (Windows: the local time to the millisecond, converted with the time zone's offset).
int64_t CurrentTimeMillis();
// Low 32 bits of a high-resolution counter: the seed of the refresh's generator.
uint32_t HighResolutionCounter();

// --- Standard streams ---
// A console or terminal, not a redirected file or pipe: its text goes out at once and
// control characters in it are shown as "?".
bool StdOutIsTerminal();
// Writes all bytes (retrying partial writes); kOk or the error.
OsError WriteStdOut(std::string_view bytes);
// Best effort, for the last-resort report.
void WriteStdErr(std::string_view bytes);

}  // namespace tressik::platform
