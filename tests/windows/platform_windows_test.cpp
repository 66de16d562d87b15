// The Windows seam against real files under the system's own rules: existence tests, the
// sharing modes of a digest's open, devices that are never opened, path forms, the refresh
// path tests, the atomic save and the last-write time. Another process's hold on a file is
// a second Windows program (hold_file_windows), as a writer or reader would hold it.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which it needs.
#include <sddl.h>

#include <ostream>
#include <string>
#include <vector>

#include "Platform.h"
#include "TestSupport.h"
#include "Utf8.h"
#include "WindowsProcess.h"

namespace tressik::platform {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

// Paths from TempDir and the byte helpers are UTF-8 strings, while the functions under test take
// UTF-16; this is the bridge between the two.
std::u16string U(const std::string& utf8) {
  return DecodeUtf8Lenient(utf8);
}

// Returns the last-write time and, where pointers are given, the creation and last-access times
// too. It asks for access 0, which reads attributes only and takes no part in the sharing check,
// so it also works while another process holds the file. A failed open shows up as a failed
// GetFileTime, with the path in the message and zero times returned.
FILETIME TimesOf(const std::string& path, FILETIME* created = nullptr,
                 FILETIME* accessed = nullptr) {
  test::WindowsHandle file(CreateFileW(
      test::WidePath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  FILETIME c{}, a{}, w{};
  EXPECT_TRUE(GetFileTime(file.Get(), &c, &a, &w)) << path;
  if (created) *created = c;
  if (accessed) *accessed = a;
  return w;
}

// Joins the two halves into one count of 100-nanosecond units. The high half is widened before the
// shift, because shifting a 32-bit value by 32 is undefined.
int64_t Ticks(const FILETIME& time) {
  return static_cast<int64_t>((static_cast<uint64_t>(time.dwHighDateTime) << 32) |
                              time.dwLowDateTime);
}

// Which file the path leads to now, as a digest of it would have kept it.
FileId IdOf(const std::string& path) {
  FileIdentity identity;
  if (GetFileIdentity(U(path), identity) != kOk) return {};
  return identity.stamp.id;
}

// Sets read-only as the whole attribute set, replacing what the file had before.
void SetReadOnly(const std::string& path) {
  ASSERT_TRUE(SetFileAttributesW(test::WidePath(path).c_str(), FILE_ATTRIBUTE_READONLY));
}

// Gives each test a folder of its own with "file.txt" and the folder "sub" in it. Tests rely on
// the seven bytes of "content": they compare sizes and read counts with 7, so a changed text must
// be changed there too.
class WindowsSeam : public ::testing::Test {
 protected:
  void SetUp() override {
    InitProcess();
    WriteBytes(dir / "file.txt", "content");
    ASSERT_TRUE(CreateDirectoryW(test::WidePath(dir / "sub").c_str(), nullptr));
  }
  // For the functions under test; the Win32 calls and helpers of the tests themselves take the
  // UTF-8 form, dir / name.
  std::u16string At(const std::string& name) const { return U(dir / name); }
  std::string Helper() const { return test::HostPath(TRESSIK_HOLD_FILE_EXE); }

  TempDir dir;
};

// --- Existence tests ---

TEST_F(WindowsSeam, FileExistenceTest) {
  EXPECT_TRUE(FileExists(At("file.txt")));
  EXPECT_FALSE(FileExists(At("sub")));                    // a folder
  EXPECT_FALSE(FileExists(At("missing.txt")));            // not found
  EXPECT_FALSE(FileExists(At("nofolder\\missing.txt")));  // path not found
  EXPECT_FALSE(FileExists(u""));
  EXPECT_FALSE(FileExists(At("bad<name>.txt")));  // invalid name
  // Cut at its null character, this name would be that of the existing file, so the answer must be
  // no. The null is added as a counted string because a plain literal would end there.
  EXPECT_FALSE(FileExists(At("file.txt") + std::u16string(1, u'\0') + u"x"));
  std::optional<int64_t> size;
  // The second form also hands back the size found by the same test.
  EXPECT_TRUE(FileExists(At("file.txt"), size));
  EXPECT_EQ(size, 7);
}

TEST_F(WindowsSeam, FolderExistenceTest) {
  EXPECT_TRUE(DirectoryExists(At("sub")));
  EXPECT_TRUE(DirectoryExists(U(dir.Path())));
  EXPECT_FALSE(DirectoryExists(At("file.txt")));
  EXPECT_FALSE(DirectoryExists(At("missing")));
  EXPECT_FALSE(DirectoryExists(u""));
}

// --- Digest reads: FILE_SHARE_READ only ---

TEST_F(WindowsSeam, ReadersShareButAWriterIsLockedOut) {
  // Stays open to the end of the test. The helper and the second File live in the inner block and
  // are gone before the writer is tried, so only this handle can turn the writer away.
  File first;
  ASSERT_EQ(first.OpenRead(At("file.txt")), kOk);
  {
    const test::HeldByOtherProcess reader(Helper(), dir / "file.txt", "read");
    File second;
    EXPECT_EQ(second.OpenRead(At("file.txt")), kOk);
    char buffer[16];
    // The buffer is larger than the file: the first read gives all 7 bytes, the next gives 0 for
    // the end of the file.
    EXPECT_EQ(second.Read(buffer, sizeof buffer), 7);
    EXPECT_EQ(second.Read(buffer, sizeof buffer), 0);
  }
  // While we read, nobody may open the file for writing.
  const HANDLE writer =
      CreateFileW(test::WidePath(dir / "file.txt").c_str(), GENERIC_WRITE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  // The writer itself offers to share both reading and writing, so the refusal comes from what the
  // first open does not share.
  EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
}

TEST_F(WindowsSeam, FileHeldForWritingFailsAtOnceWithTheSharingText) {
  // The helper's writer lets others read and write. The open below still fails, because a digest
  // read does not share writing and a writer is already there.
  const test::HeldByOtherProcess writer(Helper(), dir / "file.txt", "write");
  File file;
  bool exists = false;
  const OsError error = file.OpenRead(At("file.txt"), &exists);
  EXPECT_EQ(error, ERROR_SHARING_VIOLATION);
  // The flag is set although the open failed, which lets a caller tell a file in use from a
  // missing one.
  EXPECT_TRUE(exists);
  EXPECT_FALSE(file.IsOpen());
  // The system's own text, in its form: words, no full stop or line end at its end.
  const std::u16string text = ErrorText(error);
  ASSERT_FALSE(text.empty());
  EXPECT_NE(text.back(), u'.');
  EXPECT_GT(text.back(), u' ');
  // The seam's own constant and the Win32 code must lead to the same text.
  EXPECT_EQ(text, ErrorText(kSharingViolation));
}

TEST_F(WindowsSeam, StampIsSizeAndLastWriteTime) {
  File file;
  ASSERT_EQ(file.OpenRead(At("file.txt")), kOk);
  EXPECT_EQ(file.OpenStamp().size, 7);
  FileStamp now;
  ASSERT_EQ(file.Stamp(now), kOk);
  EXPECT_EQ(now, file.OpenStamp());
  // Subtracting the constant moves the count from FILETIME's origin to the one the stamp uses. Ten
  // million ticks make a second, and the remainder times 100 is nanoseconds: a remainder of
  // 1230000 gives 123000000.
  const int64_t ticks = Ticks(TimesOf(dir / "file.txt")) - 116444736000000000LL;
  EXPECT_EQ(now.mtimeSec, ticks / 10000000);
  EXPECT_EQ(now.mtimeNsec, ticks % 10000000 * 100);
  EXPECT_FALSE(file.ReadsToEnd());
}

// An empty access list denies everybody whose privileges do not pass over it: the file is
// there (the existence test says so), but the open fails with access denied. Root under
// Wine reads it anyway: the row skips there, and scripts/test-windows.sh runs it again as
// an unprivileged user.
TEST_F(WindowsSeam, UnprivilegedUnreadableFileExistsButDoesNotOpen) {
  SECURITY_DESCRIPTOR denyAll;
  ACL empty;
  ASSERT_TRUE(InitializeSecurityDescriptor(&denyAll, SECURITY_DESCRIPTOR_REVISION));
  ASSERT_TRUE(InitializeAcl(&empty, sizeof empty, ACL_REVISION));
  // The list must be present and empty. A null pointer in its place would mean no access control
  // at all and let everybody in.
  ASSERT_TRUE(SetSecurityDescriptorDacl(&denyAll, TRUE, &empty, FALSE));
  ASSERT_TRUE(SetFileSecurityW(test::WidePath(dir / "file.txt").c_str(), DACL_SECURITY_INFORMATION,
                               &denyAll));
  File file;
  bool exists = false;
  // The call under test is its own probe: success means that this account's privileges pass over
  // the list, and there is nothing to check.
  const OsError error = file.OpenRead(At("file.txt"), &exists);
  if (error == kOk) {
    GTEST_SKIP() << "this account reads what the file's access list denies (root under Wine); "
                    "scripts/test-windows.sh runs this row as an unprivileged user";
  }
  EXPECT_EQ(error, ERROR_ACCESS_DENIED);
  EXPECT_TRUE(exists);
  EXPECT_TRUE(FileExists(At("file.txt")));
}

// The name becomes part of the test's name, so it must be unique in the table and hold only
// letters, digits and underscores. The path goes to OpenRead as it stands.
struct DeviceCase {
  const char* name;
  std::u16string path;
};

// Makes a failing row print by its name instead of as a dump of its bytes.
std::ostream& operator<<(std::ostream& out, const DeviceCase& row) {
  return out << row.name;
}

// Needs no folder or files, so it does not build on WindowsSeam, and the test body calls
// InitProcess itself.
class WindowsDevices : public ::testing::TestWithParam<DeviceCase> {};

// A device or pipe is refused by its name: "Not a regular file", never opened.
TEST_P(WindowsDevices, AreNotRegularFiles) {
  InitProcess();
  File file;
  EXPECT_EQ(file.OpenRead(GetParam().path), kNotRegularFile);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(ErrorText(kNotRegularFile), u"Not a regular file");
}

// The devices need not exist on the machine: a missing port, drive or pipe must still give
// kNotRegularFile, not a "not found" error.
const DeviceCase kDevices[] = {
    {"Nul", u"NUL"},
    {"NulLowerCase", u"nul"},
    {"Con", u"CON"},
    {"Com1", u"COM1"},
    {"Lpt1", u"LPT1"},
    {"DeviceNamespace", u"\\\\.\\NUL"},
    {"PhysicalDrive", u"\\\\.\\PhysicalDrive0"},
    {"RawVolume", u"\\\\.\\C:"},
    {"Pipe", u"\\\\.\\pipe\\tressik-test"},
    {"ConsoleOutput", u"CONOUT$"},
};

INSTANTIATE_TEST_SUITE_P(Table, WindowsDevices, ::testing::ValuesIn(kDevices),
                         [](const auto& info) { return std::string(info.param.name); });

// A named pipe that somebody serves: opening it would connect to the server. The server
// sees no client.
TEST_F(WindowsSeam, PipeIsNeverConnected) {
  // PIPE_NOWAIT makes the later ConnectNamedPipe return at once; a blocking pipe would wait there
  // for a client that never comes.
  const HANDLE server = CreateNamedPipeW(L"\\\\.\\pipe\\tressik-seam-test", PIPE_ACCESS_DUPLEX,
                                         PIPE_TYPE_BYTE | PIPE_NOWAIT, 1, 0, 0, 0, nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);
  File file;
  EXPECT_EQ(file.OpenRead(u"\\\\.\\pipe\\tressik-seam-test"), kNotRegularFile);
  // Still waiting for its first client.
  EXPECT_FALSE(ConnectNamedPipe(server, nullptr));
  // A client that had connected would give ERROR_PIPE_CONNECTED, and one that had connected and
  // closed again ERROR_NO_DATA, so even a brief open would be noticed.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PIPE_LISTENING));
  CloseHandle(server);
}

TEST_F(WindowsSeam, ExtendedLengthAndDriveFormsOfAFileAreFiles) {
  const std::u16string full = At("file.txt");
  File file;
  EXPECT_EQ(file.OpenRead(u"\\\\?\\" + full), kOk);
  // The "\\.\" prefix alone does not make a device: followed by a drive and a file's path it names
  // that file, while "\\.\C:" in the device table is the raw volume.
  EXPECT_EQ(file.OpenRead(u"\\\\.\\" + full), kOk);
}

// --- Paths ---

TEST(WindowsPaths, ExtensionRule) {
  // Each pair is a program path and the list path expected from it. The extension starts at the
  // last dot, but only if no backslash or colon follows it. In "C:\T.d/x" the dot at index 4 has
  // only a slash after it, so the base is the first four characters, "C:\T".
  const std::pair<std::u16string, std::u16string> cases[] = {
      {u"C:\\Tools\\Tressik.exe", u"C:\\Tools\\TressikAdm.ini"},
      {u"C:\\Tools\\Tressik", u"C:\\Tools\\TressikAdm.ini"},
      {u"C:\\Tools.old\\Tressik", u"C:\\Tools.old\\TressikAdm.ini"},
      {u"C:\\Tools\\Tressik.old.exe", u"C:\\Tools\\Tressik.oldAdm.ini"},
      {u"C:Tressik", u"C:TressikAdm.ini"},
      {u"C:.x\\a:b", u"C:.x\\a:bAdm.ini"},
      {u"C:\\T/x.exe", u"C:\\T/xAdm.ini"},
      {u"C:\\T.d/x", u"C:\\TAdm.ini"},  // "/" plays no part
  };
  for (const auto& [program, list] : cases) {
    const std::size_t start = ExtensionStart(program);
    // npos means that there is no extension, and the whole program path is the base.
    const std::u16string base = start == std::u16string::npos ? program : program.substr(0, start);
    EXPECT_EQ(base + u"Adm.ini", list) << test::Escaped(program);
  }
}

// Here both "\" and "/" end the folder part, unlike in ExtensionStart. A plain drive root keeps
// its backslash, since "C:" alone would mean the current folder of that drive. A bare name has no
// folder part and gives an empty string.
TEST(WindowsPaths, FolderPart) {
  EXPECT_EQ(FolderOf(u"C:\\a.bak"), u"C:\\");
  EXPECT_EQ(FolderOf(u"C:\\Data\\a.bak"), u"C:\\Data");
  EXPECT_EQ(FolderOf(u"C:\\Data/a.bak"), u"C:\\Data");
  EXPECT_EQ(FolderOf(u"\\\\?\\C:\\a.bak"), u"\\\\?\\C:");
  EXPECT_EQ(FolderOf(u"\\\\server\\share\\a.bak"), u"\\\\server\\share");
  EXPECT_EQ(FolderOf(u"a.bak"), u"");
}

TEST(WindowsPaths, FullPathsAreTheSystems) {
  TempDir dir;
  // The relative path below is resolved against the current folder, so the test sets a known one.
  // The folder "x" does not exist: ".." is resolved in the text alone.
  const test::ScopedCurrentDir inside(dir.Path());
  std::u16string full;
  ASSERT_EQ(GetFullPath(u"x\\..\\a.bak", full), kOk);
  EXPECT_EQ(full, U(dir.Path()) + u"\\a.bak");
  ASSERT_EQ(GetFullPath(u"C:\\Data\\.\\a.bak", full), kOk);
  EXPECT_EQ(full, u"C:\\Data\\a.bak");
  // The result has 303 characters, more than MAX_PATH, so a fixed buffer of that size would not
  // hold it.
  const std::u16string longName(300, u'n');
  ASSERT_EQ(GetFullPath(u"C:\\" + longName, full), kOk);
  EXPECT_EQ(full, u"C:\\" + longName);
}

struct SyntaxCase {
  const char* name;
  std::u16string path;
  PathSyntax expected;
};

std::ostream& operator<<(std::ostream& out, const SyntaxCase& row) {
  return out << row.name;
}

class WindowsPathSyntax : public ::testing::TestWithParam<SyntaxCase> {};

// A path can break several rules at once, and the first one checked decides. "TooLongBeforeColon"
// is 248 characters long and has a stray colon: the length wins.
TEST_P(WindowsPathSyntax, FirstFailureInOrder) {
  EXPECT_EQ(CheckPathSyntax(GetParam().path), GetParam().expected);
}

// Pads the start with "a" up to the exact length: OfLength(248) is "C:\" and 245 letters. The
// length must not be below that of the start, or resize would cut it.
std::u16string OfLength(std::size_t length, std::u16string_view start = u"C:\\") {
  std::u16string path(start);
  path.resize(length, u'a');
  return path;
}

// The length limit lies between 247 and 248 and does not apply after "\\?\". A colon is accepted
// only as part of a drive, at the start or right after "\\?\"; in " C:\a" the blank moves it to
// index 2, so it counts as a stray one. The control row splits its literal because "\x1Fb" would
// be read as one longer hex escape.
const SyntaxCase kSyntax[] = {
    {"Plain", u"C:\\Data\\a.bak", PathSyntax::kValid},
    {"Length247", OfLength(247), PathSyntax::kValid},
    {"Length248", OfLength(248), PathSyntax::kTooLong},
    {"Length248ExtendedPrefix", OfLength(300, u"\\\\?\\C:\\"), PathSyntax::kValid},
    {"Length248ExtendedUnc", OfLength(300, u"\\\\?\\UNC\\s\\"), PathSyntax::kValid},
    {"TooLongBeforeColon", OfLength(248, u"C:\\a:b"), PathSyntax::kTooLong},
    {"Stream", u"C:\\Data\\a.bak:stream", PathSyntax::kUnsupportedFormat},
    {"RelativeWithColon", u"ab:c.bak", PathSyntax::kUnsupportedFormat},
    // A letter and ":" at the start is a drive, whatever follows: a drive-relative name.
    {"DriveLetterA", u"a:b.bak", PathSyntax::kValid},
    {"DriveOnlyAtStart", u"\\\\?\\C:\\a.bak", PathSyntax::kValid},
    {"ColonAfterExtendedDrive", u"\\\\?\\C:\\a:b", PathSyntax::kUnsupportedFormat},
    {"UncExtendedWithColon", u"\\\\?\\UNC\\s\\x:y", PathSyntax::kUnsupportedFormat},
    {"DriveRelative", u"C:a.bak", PathSyntax::kValid},
    {"DeviceNamespaceColon", u"\\\\.\\C:\\a", PathSyntax::kUnsupportedFormat},
    {"Empty", u"", PathSyntax::kInvalidCharacters},
    {"Blanks", u"  \t ", PathSyntax::kInvalidCharacters},
    {"ColonAmongBlanks", u" : ", PathSyntax::kUnsupportedFormat},
    {"Quote", u"C:\\a\"b", PathSyntax::kInvalidCharacters},
    {"Less", u"C:\\a<b", PathSyntax::kInvalidCharacters},
    {"Greater", u"C:\\a>b", PathSyntax::kInvalidCharacters},
    {"Bar", u"C:\\a|b", PathSyntax::kInvalidCharacters},
    {"Control",
     u"C:\\a\x1F"
     u"b",
     PathSyntax::kInvalidCharacters},
    {"Wildcards", u"C:\\a*?.bak", PathSyntax::kValid},
    {"LeadingBlankKept", u" C:\\a", PathSyntax::kUnsupportedFormat},
};

INSTANTIATE_TEST_SUITE_P(Table, WindowsPathSyntax, ::testing::ValuesIn(kSyntax),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Console and text ---

TEST(WindowsConsole, LinesEndWithCrLf) {
  EXPECT_EQ(ConsoleLineEnd(), u"\r\n");
}

TEST(WindowsText, EightBitTextIsTheAnsiCodePage) {
  EXPECT_EQ(test::LocaleCharsetName(), "CP" + std::to_string(GetACP()));
  EXPECT_EQ(LocaleIsUtf8(), GetACP() == CP_UTF8);
  if (GetACP() != 1252) GTEST_SKIP() << "rows written for code page 1252 (LANG=C.UTF-8 under Wine)";
  EXPECT_EQ(DecodeLocale("caf\xE9 \x80"), u"caf\u00E9 \u20AC");
  EXPECT_EQ(EncodeLocale(u"caf\u00E9 \u20AC"), "caf\xE9 \x80");
  // A character the code page lacks becomes "?", without an error; never a look-alike
  // of the code page (best fit would write "\u0141\u00F3d\u017A" as "L\xF3dz", another
  // file's name).
  EXPECT_EQ(EncodeLocale(u"\u4E2D"), "?");
  EXPECT_EQ(EncodeLocale(u"\u0141\u00F3d\u017A"), "?\xF3\x64?");
  EXPECT_EQ(EncodeLocale(u"\xD800"), "?");
  // Redirected output is in the ANSI code page too.
  EXPECT_EQ(EncodeConsoleText(u"caf\u00E9"), "caf\xE9");
  EXPECT_EQ(EncodeConsoleText(u"\u0141\u00F3d\u017A \u65E5"), "?\xF3\x64? ?");
  EXPECT_EQ(EncodeFileName(u"caf\u00E9"), "caf\xE9");
  EXPECT_FALSE(EncodeFileName(u"\u4E2D").has_value());
  // Exact conversions refuse a look-alike as well: the list goes to UTF-8 instead.
  EXPECT_EQ(EncodeLocaleExactly(u"caf\u00E9\r\n"), "caf\xE9\r\n");
  EXPECT_FALSE(EncodeLocaleExactly(u"\u0141\u00F3d\u017A").has_value());
  EXPECT_FALSE(EncodeLocaleExactly(u"\u2033").has_value());  // best fit: '"'
  // What today's editors write without a mark is read as UTF-8 here.
  EXPECT_TRUE(ReadsUnmarkedUtf8AsUtf8());
}

TEST(WindowsText, SystemTextsHaveNoTrailingFullStopOrLineEnd) {
  for (const OsError code : {ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION,
                             ERROR_PATH_NOT_FOUND, ERROR_DISK_FULL}) {
    const std::u16string text = ErrorText(code);
    ASSERT_FALSE(text.empty()) << code;
    EXPECT_NE(text.back(), u'.') << code;
    EXPECT_GT(text.back(), u' ') << code;
    EXPECT_EQ(text.find(u'\n'), std::u16string::npos) << code;
  }
  EXPECT_TRUE(IsNotFound(ERROR_FILE_NOT_FOUND));
  EXPECT_TRUE(IsNotFound(ERROR_PATH_NOT_FOUND));
  EXPECT_FALSE(IsNotFound(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(test::IsNoSpace(ERROR_DISK_FULL));
}

// --- Process ---

TEST(WindowsProcess, OwnPathIsTheModulesFullPath) {
  std::u16string path;
  ASSERT_EQ(OwnProgramPath(path), kOk);
  wchar_t buffer[MAX_PATH + 1];
  // The expected path is read into a fixed buffer, so the test program itself must lie at a path
  // of no more than MAX_PATH characters. The returned length leaves out the closing null.
  const DWORD length = GetModuleFileNameW(nullptr, buffer, MAX_PATH + 1);
  EXPECT_EQ(path, std::u16string(buffer, buffer + length));
  EXPECT_TRUE(path.ends_with(u".exe"));
}

TEST(WindowsProcess, ProcessorsFromTheAffinity) {
  DWORD_PTR process = 0, system = 0;
  ASSERT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &process, &system));
  // Each set bit of the process mask is one processor it may run on: a mask of 0x0F gives 4,
  // however many the machine has.
  EXPECT_EQ(UsableProcessors(), static_cast<unsigned>(__builtin_popcountll(process)));
}

TEST(WindowsProcess, ClockIsUtcToTheMillisecond) {
  FILETIME before;
  GetSystemTimeAsFileTime(&before);
  const int64_t now = CurrentTimeMillis();
  FILETIME after;
  GetSystemTimeAsFileTime(&after);
  // The reading must lie between two others taken around it. Both bounds are brought to the same
  // origin and divided by 10000 ticks per millisecond, which rounds down, so a value cut to the
  // millisecond still passes the lower one.
  EXPECT_GE(now, (Ticks(before) - 116444736000000000LL) / 10000);
  EXPECT_LE(now, (Ticks(after) - 116444736000000000LL) / 10000);
}

// --- Save ---

TEST_F(WindowsSeam, SaveCreatesAndReplacesWhole) {
  const std::string list = dir / "TressikAdm.ini";
  // The first save finds no file and creates it; the second goes over an existing one. kNone as
  // the failed stage means success.
  ASSERT_EQ(SaveFileAtomically(U(list), "first\r\n").failedAt, SaveStage::kNone);
  EXPECT_EQ(ReadBytes(list), "first\r\n");
  ASSERT_EQ(SaveFileAtomically(U(list), "second\r\n").failedAt, SaveStage::kNone);
  EXPECT_EQ(ReadBytes(list), "second\r\n");
  // No temporary file is left beside it.
  WIN32_FIND_DATAW found;
  // The pattern matches the list and anything whose name begins with the list's name. The first
  // hit is the list itself, so a second one would be a leftover.
  const HANDLE search = FindFirstFileW(test::WidePath(dir / "TressikAdm.ini*").c_str(), &found);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(FindNextFileW(search, &found));
  FindClose(search);
}

TEST_F(WindowsSeam, SaveKeepsTheListsAttributesAndCreationTime) {
  const std::string list = dir / "TressikAdm.ini";
  WriteBytes(list, "old\r\n");
  ASSERT_TRUE(SetFileAttributesW(test::WidePath(list).c_str(),
                                 FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
  // Makes sure that the attribute took hold before the save, so that its absence afterwards can
  // only be the save's doing.
  ASSERT_TRUE(GetFileAttributesW(test::WidePath(list).c_str()) & FILE_ATTRIBUTE_HIDDEN);
  FILETIME createdBefore;
  TimesOf(list, &createdBefore);
  ASSERT_EQ(SaveFileAtomically(U(list), "new\r\n").failedAt, SaveStage::kNone);
  // Checked ahead of the Wine skip, so the replaced content is tested there as well.
  EXPECT_EQ(ReadBytes(list), "new\r\n");
  if (test::RunningUnderWine()) {
    GTEST_SKIP() << "Wine's ReplaceFileW moves the new file in without the old one's attributes, "
                    "and Wine has no creation time of its own (it reports the inode's change "
                    "time): Windows keeps both, as ReplaceFileW documents";
  }
  EXPECT_TRUE(GetFileAttributesW(test::WidePath(list).c_str()) & FILE_ATTRIBUTE_HIDDEN);
  FILETIME createdAfter;
  TimesOf(list, &createdAfter);
  EXPECT_EQ(Ticks(createdAfter), Ticks(createdBefore));
}

// The list's access list (DACL) in the system's text form, "D:..."; empty when unreadable.
std::wstring AccessListOf(const std::string& path) {
  DWORD size = 0;
  const std::wstring wide = test::WidePath(path);
  GetFileSecurityW(wide.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &size);
  std::vector<BYTE> descriptor(size);
  if (size == 0 ||
      !GetFileSecurityW(wide.c_str(), DACL_SECURITY_INFORMATION, descriptor.data(), size, &size)) {
    return {};
  }
  LPWSTR text = nullptr;
  if (!ConvertSecurityDescriptorToStringSecurityDescriptorW(
          descriptor.data(), SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr)) {
    return {};
  }
  const std::wstring result(text);
  LocalFree(text);
  return result;
}

// Who may read the list stays as an administrator set it: ReplaceFileW gives the new file
// the old one's security descriptor.
TEST_F(WindowsSeam, SaveKeepsTheListsAccessList) {
  const std::string list = dir / "TressikAdm.ini";
  WriteBytes(list, "old\r\n");
  // A protected list of its own (nothing inherited from the folder): everyone, full access.
  PSECURITY_DESCRIPTOR own = nullptr;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;FA;;;WD)",
                                                                   SDDL_REVISION_1, &own, nullptr));
  const BOOL set = SetFileSecurityW(test::WidePath(list).c_str(), DACL_SECURITY_INFORMATION, own);
  LocalFree(own);
  ASSERT_TRUE(set);
  const std::wstring before = AccessListOf(list);
  ASSERT_FALSE(before.empty());
  ASSERT_EQ(SaveFileAtomically(U(list), "new\r\n").failedAt, SaveStage::kNone);
  EXPECT_EQ(ReadBytes(list), "new\r\n");
  const std::wstring after = AccessListOf(list);
  if (after != before && test::RunningUnderWine()) {
    GTEST_SKIP() << "Wine's ReplaceFileW moves the new file in with its own security "
                    "descriptor: Windows keeps the old one's, as ReplaceFileW documents";
  }
  EXPECT_EQ(after, before);
}

TEST_F(WindowsSeam, SaveOfAReadOnlyListFailsAtCreateAndChangesNothing) {
  const std::string list = dir / "TressikAdm.ini";
  WriteBytes(list, "old\r\n");
  SetReadOnly(list);
  const SaveResult result = SaveFileAtomically(U(list), "new\r\n");
  // Failing at the create stage means the refusal comes before the list is touched, and the old
  // bytes are still there.
  EXPECT_EQ(result.failedAt, SaveStage::kCreate);
  EXPECT_EQ(result.error, ERROR_ACCESS_DENIED);
  EXPECT_EQ(ReadBytes(list), "old\r\n");
}

TEST_F(WindowsSeam, SaveOfAHeldListFailsAtCreateWithTheSharingViolation) {
  const std::string list = dir / "TressikAdm.ini";
  WriteBytes(list, "old\r\n");
  for (const char* mode : {"read", "write"}) {
    // Neither of the helper's modes shares deletion, which replacing a file needs. The holder ends
    // with each round, so the two modes never overlap.
    const test::HeldByOtherProcess holder(Helper(), list, mode);
    const SaveResult result = SaveFileAtomically(U(list), "new\r\n");
    EXPECT_EQ(result.failedAt, SaveStage::kCreate) << mode;
    EXPECT_EQ(result.error, ERROR_SHARING_VIOLATION) << mode;
    EXPECT_EQ(ReadBytes(list), "old\r\n") << mode;
  }
}

TEST_F(WindowsSeam, SaveOverAFolderFailsAtCreate) {
  const SaveResult result = SaveFileAtomically(At("sub"), "new\r\n");
  EXPECT_EQ(result.failedAt, SaveStage::kCreate);
  EXPECT_EQ(result.error, ERROR_ACCESS_DENIED);
}

// --- Identity: file index, size and last-write time ---

TEST_F(WindowsSeam, IdentityTellsAChangedOrReplacedFile) {
  const std::string list = dir / "TressikAdm.ini";
  FileIdentity missing;
  // A missing file is an answer and not an error: kOk with exists false. The same goes for a
  // missing folder on the way.
  EXPECT_EQ(GetFileIdentity(U(list), missing), kOk);
  EXPECT_FALSE(missing.exists);
  EXPECT_EQ(GetFileIdentity(At("nofolder\\x"), missing), kOk);
  EXPECT_FALSE(missing.exists);

  ASSERT_EQ(SaveFileAtomically(U(list), "one\r\n").failedAt, SaveStage::kNone);
  FileIdentity first, again;
  ASSERT_EQ(GetFileIdentity(U(list), first), kOk);
  ASSERT_EQ(GetFileIdentity(U(list), again), kOk);
  EXPECT_TRUE(first.exists);
  EXPECT_EQ(first.stamp.size, 5);
  EXPECT_EQ(first, again);

  // Rewritten in place by another program: the stamp tells.
  WriteBytes(list, "other\r\n");
  FileIdentity rewritten;
  ASSERT_EQ(GetFileIdentity(U(list), rewritten), kOk);
  // The size goes from 5 to 7 bytes, so the identities differ even if both writes fall on the same
  // last-write time.
  EXPECT_NE(rewritten, first);
  // Replaced by a save: another file under the same name.
  ASSERT_EQ(SaveFileAtomically(U(list), "other\r\n").failedAt, SaveStage::kNone);
  FileIdentity replaced;
  ASSERT_EQ(GetFileIdentity(U(list), replaced), kOk);
  // The save writes the same bytes as before, so the size cannot tell the two apart; the file part
  // of the identity is compared by itself.
  EXPECT_NE(replaced.file, rewritten.file);
  EXPECT_EQ(GetFileIdentity(u"NUL", missing), kNotRegularFile);
}

// --- Last-write time ---

TEST_F(WindowsSeam, LastWriteTimeAloneIsSet) {
  const std::string path = dir / "file.txt";
  const FileId digested = IdOf(path);
  FILETIME created, accessed;
  TimesOf(path, &created, &accessed);
  const int64_t millis = 1700000000123;
  SetLastWriteTime(U(path), millis, digested);
  FILETIME createdAfter, accessedAfter;
  const FILETIME written = TimesOf(path, &createdAfter, &accessedAfter);
  EXPECT_EQ(Ticks(written), millis * 10000 + 116444736000000000LL);
  EXPECT_EQ(Ticks(accessedAfter), Ticks(accessed));
  EXPECT_EQ(ReadBytes(path), "content");
  // Wine reports the inode's change time as the creation time, which any change of times
  // moves; Windows keeps a creation time of its own.
  if (!test::RunningUnderWine()) {
    EXPECT_EQ(Ticks(createdAfter), Ticks(created));
  }
}

// The refresh sets the time only on the file the digest read: a name that now leads to
// another file (here one moved over it) keeps that file's time.
TEST_F(WindowsSeam, AnotherFileUnderTheNameKeepsItsTime) {
  const std::string path = dir / "file.txt";
  const FileId digested = IdOf(path);
  WriteBytes(dir / "other.txt", "content");
  ASSERT_TRUE(MoveFileExW(test::WidePath(dir / "other.txt").c_str(), test::WidePath(path).c_str(),
                          MOVEFILE_REPLACE_EXISTING));
  ASSERT_NE(IdOf(path), digested);
  const int64_t before = Ticks(TimesOf(path));
  SetLastWriteTime(U(path), 1700000000000, digested);
  EXPECT_EQ(Ticks(TimesOf(path)), before);
  SetLastWriteTime(U(path), 1700000000000, IdOf(path));
  EXPECT_EQ(Ticks(TimesOf(path)), 1700000000000 * 10000 + 116444736000000000LL);
}

// What a digest's open measured says which file it holds, and a rewrite whose last-write
// time is put back still changes the stamp: the change time moves.
TEST_F(WindowsSeam, StampTellsTheFileAndARewriteWithTheTimePutBack) {
  const std::string path = dir / "file.txt";
  FileStamp before;
  {
    File file;
    ASSERT_EQ(file.OpenRead(U(path)), kOk);
    before = file.OpenStamp();
    EXPECT_EQ(before.id, IdOf(path));
  }
  const FILETIME written = TimesOf(path);
  // The change time must be able to move past the one measured: wait for the clock.
  FILETIME now;
  do {
    GetSystemTimeAsFileTime(&now);
  } while (Ticks(now) <=
           before.ctimeSec * 10000000 + before.ctimeNsec / 100 + 116444736000000000LL);
  WriteBytes(path, "CONTENT");
  {
    test::WindowsHandle file(CreateFileW(test::WidePath(path).c_str(), FILE_WRITE_ATTRIBUTES, 0,
                                         nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(SetFileTime(file.Get(), nullptr, nullptr, &written));
  }
  File file;
  ASSERT_EQ(file.OpenRead(U(path)), kOk);
  const FileStamp after = file.OpenStamp();
  EXPECT_EQ(after.size, before.size);
  EXPECT_EQ(after.mtimeSec, before.mtimeSec);
  EXPECT_EQ(after.mtimeNsec, before.mtimeNsec);
  EXPECT_EQ(after.id, before.id);
  EXPECT_NE(after, before) << "only the change time tells";
}

TEST_F(WindowsSeam, ReadOnlyAndHeldFilesArePassedOver) {
  const std::string readOnly = dir / "readonly.txt";
  WriteBytes(readOnly, "r");
  SetReadOnly(readOnly);
  const int64_t before = Ticks(TimesOf(readOnly));
  SetLastWriteTime(U(readOnly), 1700000000000, IdOf(readOnly));
  EXPECT_EQ(Ticks(TimesOf(readOnly)), before);

  const std::string held = dir / "file.txt";
  const int64_t heldBefore = Ticks(TimesOf(held));
  {
    const test::HeldByOtherProcess reader(Helper(), held, "read");
    SetLastWriteTime(U(held), 1700000000000, IdOf(held));
    EXPECT_EQ(Ticks(TimesOf(held)), heldBefore);
  }
  // Missing: nothing is created.
  SetLastWriteTime(At("missing.txt"), 1700000000000, FileId{});
  EXPECT_FALSE(FileExists(At("missing.txt")));
}

}  // namespace
}  // namespace tressik::platform
