// Tressik.exe as a Windows user meets it: copied into a fresh folder beside its hash list
// and started with CreateProcessW and an exact command line, its standard output in a file.
// Every case checks the exit code and the exact bytes written. System texts (Wine's differ
// from Windows') are compared by their form.
#include <gtest/gtest.h>
#include <windows.h>

#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "Utf8.h"
#include "WindowsProcess.h"

namespace tressik::test {
namespace {

using namespace std::string_literals;

std::string Crlf(const std::string& line) {
  return line + "\r\n";
}

// The checker in a folder of its own, with a few files to list.
class WindowsChecker : public ::testing::Test {
 protected:
  void SetUp() override {
    CopyExecutable(HostPath(TRESSIK_EXE), Exe());
    WriteBytes(At("a.txt"), "alpha\n");
    WriteBytes(At("b.txt"), "");
    ASSERT_TRUE(CreateDirectoryW(WidePath(At("sub")).c_str(), nullptr));
  }
  std::string At(const std::string& name) const { return dir / name; }
  std::string Exe() const { return At("Tressik.exe"); }
  std::string List() const { return At("TressikAdm.ini"); }
  std::string Entry(const std::string& name) const { return At(name) + "=" + Md5sumOf(At(name)); }
  std::string Helper() const { return HostPath(TRESSIK_HOLD_FILE_EXE); }

  // The command line as a shell writes it: the program's path in quotes, then the rest.
  WinRunResult Run(const std::string& arguments = "", const WinRunOptions& options = {}) const {
    const std::wstring program = WidePath(Exe());
    std::wstring line = L"\"" + program + L"\"";
    if (!arguments.empty()) line += L" " + WidePath(arguments);
    return RunWindowsProgram(program, line, options);
  }

  // A table's list and the lines the checker prints for it, one per verdict. An entry is
  // a file name in the folder, "=NAME" for that file with a wrong digest, or "NUL" for the
  // device of that name; a folder, a missing file and the device have no digest, so their
  // lines carry a wrong one.
  struct ListAndLines {
    std::string list;
    std::string lines;
  };
  ListAndLines FromTable(const std::vector<std::string>& entries,
                         const std::vector<std::string>& verdicts) const {
    ListAndLines table;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const bool wrong = entries[i].starts_with("=");
      const std::string file = wrong ? entries[i].substr(1) : entries[i];
      const bool device = file == "NUL";
      const bool noDigest = wrong || device || file == "sub" || file == "gone.txt";
      const std::string path = device ? file : At(file);
      table.list += Crlf(noDigest ? path + "=" + std::string(32, '0') : Entry(file));
      if (i < verdicts.size()) table.lines += Crlf(path + " --> " + verdicts[i]);
    }
    return table;
  }

  TempDir dir;
};

struct WalkCase {
  const char* name;
  std::vector<std::string> entries;  // as FromTable reads them
  std::string arguments;
  DWORD exitCode;
  std::vector<std::string> verdicts;  // one per examined entry
};

std::ostream& operator<<(std::ostream& out, const WalkCase& row) {
  return out << row.name;
}

class WindowsCheckerWalk : public WindowsChecker, public ::testing::WithParamInterface<WalkCase> {};

// Lines end with CR LF; every examined entry gives one line; the exit code says which
// verdict ended the walk.
TEST_P(WindowsCheckerWalk, OutputAndExitCode) {
  const WalkCase& row = GetParam();
  const ListAndLines table = FromTable(row.entries, row.verdicts);
  WriteBytes(List(), table.list);
  const WinRunResult result = Run(row.arguments);
  EXPECT_EQ(result.exitCode, row.exitCode);
  EXPECT_EQ(result.out, row.arguments.empty() ? table.lines : "");
  EXPECT_EQ(result.err, "");
}

const WalkCase kWalks[] = {
    {"AllOk", {"a.txt", "b.txt"}, "", 0, {"Ok", "Ok"}},
    {"Mismatch", {"a.txt", "=b.txt", "a.txt"}, "", 1, {"Ok", "Has sum mismatch"}},
    {"Missing", {"a.txt", "gone.txt", "b.txt"}, "", 2, {"Ok", "File not found"}},
    {"FolderEntry", {"sub"}, "", 2, {"File not found"}},
    {"QuietMismatch", {"=a.txt"}, "-off", 1, {}},
    {"QuietUpperCase", {"a.txt"}, "/OFF", 0, {}},
    {"QuietAfterOtherArguments", {"=a.txt"}, "x -r 1 /Off", 1, {}},
};

INSTANTIATE_TEST_SUITE_P(Table, WindowsCheckerWalk, ::testing::ValuesIn(kWalks),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowsChecker, MissingListIsReportedEvenWhenQuiet) {
  for (const std::string arguments : {"", "-off"}) {
    const WinRunResult result = Run(arguments);
    EXPECT_EQ(result.exitCode, 3u);
    EXPECT_EQ(result.out, Crlf("File " + List() + " is not found!"));
  }
}

TEST_F(WindowsChecker, EmptyListChecksNothing) {
  WriteBytes(List(), "");
  const WinRunResult result = Run();
  EXPECT_EQ(result.exitCode, 0u);
  EXPECT_EQ(result.out, "");
}

// "--off", "off" and "/off:1" are no quiet switches.
TEST_F(WindowsChecker, OnlyTheWholeArgumentSilences) {
  WriteBytes(List(), Crlf(At("a.txt") + "=" + std::string(32, '0')));
  for (const std::string arguments : {"--off", "off", "/off:1"}) {
    const WinRunResult result = Run(arguments);
    EXPECT_EQ(result.exitCode, 1u) << arguments;
    EXPECT_EQ(result.out, Crlf(At("a.txt") + " --> Has sum mismatch")) << arguments;
  }
}

// The system's text after the message's own form: words, no full stop, no line end of
// its own.
void ExpectOpenErrorLine(const std::string& out, const std::string& head, const std::string& path) {
  const std::string start = head + "EFOpenError: Cannot open file \"" + path + "\". ";
  ASSERT_TRUE(out.starts_with(start)) << out;
  ASSERT_TRUE(out.ends_with("\r\n")) << out;
  const std::string text = out.substr(start.size(), out.size() - start.size() - 2);
  EXPECT_FALSE(text.empty()) << out;
  EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << out;
  EXPECT_NE(text.back(), '.') << out;
  EXPECT_NE(text.back(), ' ') << out;
}

// A listed file that another process writes: the entry's head and the open error on one
// line, exit code 255, at once.
TEST_F(WindowsChecker, FileHeldOpenForWritingEndsTheEntryLine) {
  WriteBytes(List(), Crlf(Entry("a.txt")) + Crlf(Entry("b.txt")));
  const HeldByOtherProcess writer(Helper(), At("b.txt"), "write");
  const WinRunResult result = Run();
  EXPECT_EQ(result.exitCode, 255u);
  const std::string first = Crlf(At("a.txt") + " --> Ok");
  ASSERT_TRUE(result.out.starts_with(first)) << result.out;
  ExpectOpenErrorLine(result.out.substr(first.size()), At("b.txt") + " --> ", At("b.txt"));
}

TEST_F(WindowsChecker, ListHeldOpenForWritingIsAnOpenError) {
  WriteBytes(List(), Crlf(Entry("a.txt")));
  const HeldByOtherProcess writer(Helper(), List(), "write");
  const WinRunResult result = Run();
  EXPECT_EQ(result.exitCode, 255u);
  ExpectOpenErrorLine(result.out, "", List());
}

// A listed file this account may not read: its head and the open error on one line. An
// empty access list denies everybody but an account whose privileges pass over it (root
// under Wine): there the row skips, and scripts/test-windows.sh runs it again as an
// unprivileged user.
TEST_F(WindowsChecker, UnprivilegedUnreadableFileIsAnOpenError) {
  WriteBytes(List(), Crlf(Entry("a.txt")));
  SECURITY_DESCRIPTOR denyAll;
  ACL empty;
  ASSERT_TRUE(InitializeSecurityDescriptor(&denyAll, SECURITY_DESCRIPTOR_REVISION));
  ASSERT_TRUE(InitializeAcl(&empty, sizeof empty, ACL_REVISION));
  ASSERT_TRUE(SetSecurityDescriptorDacl(&denyAll, TRUE, &empty, FALSE));
  ASSERT_TRUE(SetFileSecurityW(WidePath(At("a.txt")).c_str(), DACL_SECURITY_INFORMATION, &denyAll));
  const WindowsHandle probe(CreateFileW(WidePath(At("a.txt")).c_str(), GENERIC_READ,
                                        FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  if (probe.Get() != INVALID_HANDLE_VALUE) {
    GTEST_SKIP() << "this account reads what the file's access list denies (root under Wine); "
                    "scripts/test-windows.sh runs this row as an unprivileged user";
  }
  const WinRunResult result = Run();
  EXPECT_EQ(result.exitCode, 255u);
  ExpectOpenErrorLine(result.out, At("a.txt") + " --> ", At("a.txt"));
}

// A device named in the list is never opened: "Not a regular file".
TEST_F(WindowsChecker, DeviceEntryIsNotARegularFile) {
  WriteBytes(List(), Crlf("NUL=" + std::string(32, '0')));
  const WinRunResult result = Run();
  EXPECT_EQ(result.exitCode, 255u);
  EXPECT_EQ(result.out,
            Crlf("NUL --> EFOpenError: Cannot open file \"\\\\.\\NUL\". Not a regular file"));
}

// The list in each of its encodings, with a name beyond ASCII in it.
TEST_F(WindowsChecker, ListInEachEncoding) {
  if (GetACP() != 1252) GTEST_SKIP() << "rows written for code page 1252 (LANG=C.UTF-8 under Wine)";
  WriteBytes(At("caf\xC3\xA9.txt"), "coffee");
  const std::u16string line = DecodeUtf8Lenient(Entry("caf\xC3\xA9.txt")) + u"\r\n";
  std::string cp1252;
  for (const char16_t c : line) cp1252 += static_cast<char>(c == u'\u00E9' ? 0xE9 : c);
  const std::vector<std::pair<const char*, std::string>> lists = {
      {"ANSI", cp1252},
      {"UTF-8", Hex("EF BB BF") + EncodeUtf8(line)},
      {"UTF-16LE", Hex("FF FE") + Utf16LE(line)},
      {"UTF-16BE", Hex("FE FF") + Utf16BE(line)},
      // What Notepad and PowerShell 7 write: well-formed UTF-8 without a mark.
      {"UTF-8 without a mark", EncodeUtf8(line)},
  };
  for (const auto& [encoding, bytes] : lists) {
    WriteBytes(List(), bytes);
    const WinRunResult result = Run();
    EXPECT_EQ(result.exitCode, 0u) << encoding;
    // Redirected output is in the ANSI code page: é is one byte there.
    EXPECT_EQ(result.out, Crlf(At("caf\xE9.txt") + " --> Ok")) << encoding;
  }
}

// Output to a file takes the ANSI code page, a character it lacks "?" (never a look-alike:
// best fit would print "\u0141\u00F3d\u017A" as "L\xF3dz", the name of another file that
// may well be there); the check itself uses the exact name.
TEST_F(WindowsChecker, OutputToAFileInTheAnsiCodePage) {
  if (GetACP() != 1252) GTEST_SKIP() << "rows written for code page 1252 (LANG=C.UTF-8 under Wine)";
  const std::string name = "\xC3\xA9\xE4\xB8\xAD.txt";  // é and a CJK character
  const std::string polish = "\xC5\x81\xC3\xB3\x64\xC5\xBA.txt";
  WriteBytes(At(name), "x");
  WriteBytes(At(polish), "y");
  WriteBytes(At("L\xC3\xB3\x64z.txt"), "the look-alike");
  WriteBytes(List(),
             Hex("FF FE") + Utf16LE(DecodeUtf8Lenient(Crlf(Entry(name)) + Crlf(Entry(polish)))));
  WinRunOptions options;
  options.stdoutPath = WidePath(At("out.txt"));
  const WinRunResult result = Run("", options);
  EXPECT_EQ(result.exitCode, 0u);
  EXPECT_EQ(ReadBytes(At("out.txt")),
            Crlf(At("\xE9?.txt") + " --> Ok") + Crlf(At("?\xF3\x64?.txt") + " --> Ok"));
}

// The command line is split by the checker's own rule, not the C runtime's: a quoted
// program path with a blank is the program's name, and a backslash escapes nothing.
TEST_F(WindowsChecker, CommandLineGivenExactly) {
  const std::string folder = At("My Tools");
  ASSERT_TRUE(CreateDirectoryW(WidePath(folder).c_str(), nullptr));
  const std::string exe = folder + "\\Tressik.exe";
  CopyExecutable(Exe(), exe);
  WriteBytes(folder + "\\TressikAdm.ini", Crlf(At("a.txt") + "=" + std::string(32, '0')));
  const std::wstring program = WidePath(exe);
  const std::string mismatch = Crlf(At("a.txt") + " --> Has sum mismatch");
  const std::pair<std::wstring, std::string> cases[] = {
      {L"\"" + program + L"\" -off", ""},
      // The runtime's rule would make a\" one argument a" and -off the next.
      {L"\"" + program + L"\" a\\\" -off", mismatch},
      // Quote pairs before a word are passed over; a quoted stretch joins the word.
      {L"\"" + program + L"\" \"\"-off", ""},
      {L"\"" + program + L"\" -o\"ff\"", ""},
      // A lone quote at the end ends the arguments; the switch before it still counts.
      {L"\"" + program + L"\" -off \"", ""},
  };
  for (const auto& [line, out] : cases) {
    const WinRunResult result = RunWindowsProgram(program, line);
    EXPECT_EQ(result.exitCode, 1u) << Escaped(std::u16string(line.begin(), line.end()));
    EXPECT_EQ(result.out, out) << Escaped(std::u16string(line.begin(), line.end()));
  }
}

// The own path from GetModuleFileNameW, beyond 260 characters too.
TEST_F(WindowsChecker, ListBesideAProgramInALongPath) {
  std::string folder = dir.Path();
  while (folder.size() < 300) {
    folder += "\\" + std::string(60, 'd');
    ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + WidePath(folder)).c_str(), nullptr));
  }
  const std::string exe = folder + "\\Tressik.exe";
  ASSERT_TRUE(CopyFileW(WidePath(Exe()).c_str(), (L"\\\\?\\" + WidePath(exe)).c_str(), FALSE));
  // Started by its extended-length name, as a long-path aware starter would.
  const std::wstring program = L"\\\\?\\" + WidePath(exe);
  WinRunResult result;
  try {
    result = RunWindowsProgram(program, L"Tressik.exe");
  } catch (const std::runtime_error&) {
    if (RunningUnderWine()) {
      GTEST_SKIP() << "Wine 8's CreateProcessW starts no program from a path beyond 260 characters";
    }
    throw;
  }
  EXPECT_EQ(result.exitCode, 3u);
  EXPECT_EQ(result.out, Crlf("File " + folder + "\\TressikAdm.ini is not found!"));
}

// On a console: text in the console's output code page, control characters in a path
// shown as "?". The test makes a console of its own, hands it to the checker as its
// standard output, and reads the screen back afterwards.
TEST_F(WindowsChecker, ConsoleShowsControlCharactersAsQuestionMarks) {
  // é, DEL and the C1 control CSI (a Windows name holds no C0 control), and a letter the
  // console's code page lacks, which shows as "?" too, never as its look-alike "L".
  const std::string name = "caf\xC3\xA9\x7F\xC2\x9B" + "b\xC5\x81.txt"s;
  WriteBytes(At(name), "x");
  WriteBytes(List(), Hex("EF BB BF") + Crlf(Entry(name)));
  // A console program may already have one (Wine gives it a hidden one): a fresh one.
  FreeConsole();
  if (!AllocConsole()) GTEST_SKIP() << "no console could be made here: " << GetLastError();
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  const HANDLE screen =
      CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  &inherit, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(screen, INVALID_HANDLE_VALUE);
  CONSOLE_SCREEN_BUFFER_INFO before;
  if (!GetConsoleScreenBufferInfo(screen, &before) && RunningUnderWine()) {
    CloseHandle(screen);
    FreeConsole();
    GTEST_SKIP() << "Wine's console without a terminal keeps no screen to read back";
  }
  ASSERT_TRUE(GetConsoleScreenBufferInfo(screen, &before));
  WinRunOptions options;
  options.stdoutHandle = screen;
  const WinRunResult result = Run("", options);
  EXPECT_EQ(result.exitCode, 0u);
  // The line the checker wrote, read back as characters: the console decoded its bytes
  // with its own code page, so é comes back as é.
  // The console's code page may hold the letter (852 does, 437 and 850 do not).
  BOOL lacksLetter = FALSE;
  char letter[4];
  WideCharToMultiByte(GetConsoleOutputCP(), WC_NO_BEST_FIT_CHARS, L"\u0141", 1, letter,
                      sizeof letter, nullptr, &lacksLetter);
  const std::string shownLetter = lacksLetter ? "?" : "\xC5\x81";
  const std::wstring expected = WidePath(At("caf\xC3\xA9??b" + shownLetter + ".txt") + " --> Ok");
  std::wstring shown(expected.size(), L' ');
  DWORD read = 0;
  ASSERT_TRUE(ReadConsoleOutputCharacterW(screen, shown.data(), static_cast<DWORD>(shown.size()),
                                          COORD{0, before.dwCursorPosition.Y}, &read));
  EXPECT_EQ(shown, expected);
  CONSOLE_SCREEN_BUFFER_INFO after;
  ASSERT_TRUE(GetConsoleScreenBufferInfo(screen, &after));
  // The line was ended: the cursor stands at the start of a later line.
  EXPECT_EQ(after.dwCursorPosition.X, 0);
  EXPECT_GT(after.dwCursorPosition.Y, before.dwCursorPosition.Y);
  CloseHandle(screen);
  FreeConsole();
}

// --- The refresh ---

int64_t LastWriteTicks(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  EXPECT_TRUE(GetFileAttributesExW(WidePath(path).c_str(), GetFileExInfoStandard, &data)) << path;
  return static_cast<int64_t>((static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                              data.ftLastWriteTime.dwLowDateTime);
}

int64_t NowTicks() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  return static_cast<int64_t>((static_cast<uint64_t>(now.dwHighDateTime) << 32) |
                              now.dwLowDateTime);
}

void SetLastWriteTicks(const std::string& path, int64_t ticks) {
  const WindowsHandle file(CreateFileW(WidePath(path).c_str(), FILE_WRITE_ATTRIBUTES,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                       0, nullptr));
  FILETIME time{static_cast<DWORD>(ticks & 0xFFFFFFFF), static_cast<DWORD>(ticks >> 32)};
  ASSERT_TRUE(SetFileTime(file.Get(), nullptr, nullptr, &time)) << path;
}

// A mismatch in the first entry, then files of 15 TiB (sparse, so the test writes almost
// nothing): the run ends at once with the mismatch line, while a digest of any of them
// would take hours. Whichever thread took which file, its digest stops.
TEST_F(WindowsChecker, AMismatchBeforeHugeFilesEndsTheRun) {
  const std::string huge = At("huge.img");
  {
    const WindowsHandle file(CreateFileW(WidePath(huge).c_str(), GENERIC_WRITE, 0, nullptr,
                                         CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_NE(file.Get(), INVALID_HANDLE_VALUE);
    // Where the file system keeps sparse files, the size takes no room at all.
    DWORD returned = 0;
    DeviceIoControl(file.Get(), FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr);
    LARGE_INTEGER size;
    size.QuadPart = int64_t{15} << 40;
    if (!SetFilePointerEx(file.Get(), size, nullptr, FILE_BEGIN) || !SetEndOfFile(file.Get())) {
      GTEST_SKIP() << "this file system holds no file of 15 TiB: " << GetLastError();
    }
  }
  std::string list = Crlf(At("a.txt") + "=" + std::string(32, '0'));
  for (int i = 0; i < 20; ++i) list += Crlf(huge + "=" + std::string(32, '0'));
  WriteBytes(List(), list);
  const WinRunResult result = Run();
  EXPECT_FALSE(result.timedOut) << "the run went on digesting after its walk had ended";
  EXPECT_EQ(result.exitCode, 1u);
  EXPECT_EQ(result.out, Crlf(At("a.txt") + " --> Has sum mismatch"));
}

// --- The complete report ---

struct CompleteReportCase {
  const char* name;
  std::vector<std::string> entries;  // as FromTable reads them
  std::string arguments;
  DWORD exitCode;
  std::vector<std::string> verdicts;  // one per printed line; none when quiet
  bool refreshed;                     // the first entry's file has a new last-write time
};

std::ostream& operator<<(std::ostream& out, const CompleteReportCase& row) {
  return out << row.name;
}

class WindowsCompleteReport : public WindowsChecker,
                              public ::testing::WithParamInterface<CompleteReportCase> {};

const std::string kNulError = "EFOpenError: Cannot open file \"\\\\.\\NUL\". Not a regular file";

// Every entry in list order, each problem on its own line; the exit code is the first
// problem's, and only a run without any problem refreshes.
TEST_P(WindowsCompleteReport, EveryEntryAndTheFirstProblemsCode) {
  const CompleteReportCase& row = GetParam();
  constexpr int64_t kOld = 130000000000000000LL;  // 2012
  SetLastWriteTicks(At("a.txt"), kOld);
  SetLastWriteTicks(At("b.txt"), kOld);
  const ListAndLines table = FromTable(row.entries, row.verdicts);
  WriteBytes(List(), table.list);
  const WinRunResult result = Run(row.arguments);
  EXPECT_EQ(result.exitCode, row.exitCode);
  EXPECT_EQ(result.out, table.lines);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(LastWriteTicks(At("a.txt")) != kOld, row.refreshed);
}

// Two entries and no count: a refresh draws the first one.
const CompleteReportCase kCompleteReports[] = {
    {"CleanRunRefreshes", {"a.txt", "b.txt"}, "-all", 0, {"Ok", "Ok"}, true},
    {"MismatchFirst",
     {"a.txt", "=b.txt", "gone.txt", "NUL", "b.txt"},
     "-all",
     1,
     {"Ok", "Has sum mismatch", "File not found", kNulError, "Ok"},
     false},
    {"MissingFirst",
     {"a.txt", "sub", "=b.txt"},
     "/all",
     2,
     {"Ok", "File not found", "Has sum mismatch"},
     false},
    {"EntryErrorFirstAndTheWalkGoesOn",
     {"a.txt", "NUL", "=b.txt", "gone.txt"},
     "-all",
     255,
     {"Ok", kNulError, "Has sum mismatch", "File not found"},
     false},
    {"QuietKeepsTheFirstProblemsCode", {"a.txt", "gone.txt", "=b.txt"}, "-off -all", 2, {}, false},
    {"QuietCleanRunRefreshes", {"a.txt", "b.txt"}, "/ALL /off", 0, {}, true},
    {"AnyCase", {"=a.txt", "b.txt"}, "x -All", 1, {"Has sum mismatch", "Ok"}, false},
    {"AsTheRefreshCountsText",
     {"=a.txt", "b.txt"},
     "-r /all",
     1,
     {"Has sum mismatch", "Ok"},
     false},
    {"AllxIsNotTheSwitch", {"=a.txt", "b.txt"}, "-allx --all all", 1, {"Has sum mismatch"}, false},
    {"WithoutTheSwitchAnErrorEndsTheRun",
     {"a.txt", "NUL", "=b.txt"},
     "",
     255,
     {"Ok", kNulError},
     false},
};

INSTANTIATE_TEST_SUITE_P(Table, WindowsCompleteReport, ::testing::ValuesIn(kCompleteReports),
                         [](const auto& info) { return std::string(info.param.name); });

// The list is no entry: with the complete report too, a list that cannot be read ends the
// run before anything is checked.
TEST_F(WindowsChecker, CompleteReportOfAnUnreadableList) {
  WriteBytes(List(), Crlf(Entry("a.txt")) + "\0"s + Crlf(Entry("b.txt")));
  const WinRunResult result = Run("-all");
  EXPECT_EQ(result.exitCode, 255u);
  EXPECT_TRUE(result.out.starts_with("EEncodingError: Cannot read file \"" + List() + "\". "))
      << result.out;
}

// Two entries and no switch: one draw, always the first entry. Its last-write time becomes
// the current time to the millisecond; the last entry is never touched.
TEST_F(WindowsChecker, RefreshSetsTheLastWriteTimeToTheMillisecond) {
  constexpr int64_t kOld = 130000000000000000LL;  // 2012
  SetLastWriteTicks(At("a.txt"), kOld);
  SetLastWriteTicks(At("b.txt"), kOld);
  WriteBytes(List(), Crlf(Entry("a.txt")) + Crlf(Entry("b.txt")));
  const int64_t start = NowTicks() / 10000 * 10000;
  const WinRunResult result = Run();
  const int64_t end = NowTicks();
  EXPECT_EQ(result.exitCode, 0u);
  const int64_t refreshed = LastWriteTicks(At("a.txt"));
  EXPECT_GE(refreshed, start);
  EXPECT_LE(refreshed, end);
  EXPECT_EQ(refreshed % 10000, 0) << "a part below one millisecond";
  EXPECT_EQ(LastWriteTicks(At("b.txt")), kOld);
  EXPECT_EQ(ReadBytes(At("a.txt")), "alpha\n");
}

TEST_F(WindowsChecker, RefreshPassesOverReadOnlyAndHeldFiles) {
  constexpr int64_t kOld = 130000000000000000LL;
  SetLastWriteTicks(At("a.txt"), kOld);
  WriteBytes(List(), Crlf(Entry("a.txt")) + Crlf(Entry("b.txt")));
  {
    // Held open for reading by another process: no writer may open it.
    const HeldByOtherProcess reader(Helper(), At("a.txt"), "read");
    const WinRunResult result = Run();
    EXPECT_EQ(result.exitCode, 0u);
    EXPECT_EQ(result.out, Crlf(At("a.txt") + " --> Ok") + Crlf(At("b.txt") + " --> Ok"));
    EXPECT_EQ(LastWriteTicks(At("a.txt")), kOld);
  }
  ASSERT_TRUE(SetFileAttributesW(WidePath(At("a.txt")).c_str(), FILE_ATTRIBUTE_READONLY));
  const WinRunResult result = Run();
  EXPECT_EQ(result.exitCode, 0u);
  EXPECT_EQ(LastWriteTicks(At("a.txt")), kOld);
}

TEST_F(WindowsChecker, RefreshPathOfAStreamIsNotSupported) {
  WriteBytes(At("a.txt:stream"), "s");
  WriteBytes(List(), Crlf(Entry("a.txt:stream")) + Crlf(Entry("b.txt")));
  const WinRunResult result = Run();
  if (result.out.starts_with(At("a.txt:stream") + " --> File not found")) {
    GTEST_SKIP() << "this Wine keeps no named data streams on its Unix file system";
  }
  EXPECT_EQ(result.exitCode, 255u);
  EXPECT_EQ(result.out, Crlf(At("a.txt:stream") + " --> Ok") + Crlf(At("b.txt") + " --> Ok") +
                            Crlf("ENotSupportedException: The path format is not supported"));
}

// A drawn path of 248 characters without the extended-length prefix is too long for the
// refresh, after the walk verified it; 247 characters are set.
TEST_F(WindowsChecker, RefreshPathOf248CharactersIsTooLong) {
  std::string folder = dir.Path();
  while (folder.size() < 200) {
    folder += "\\" + std::string(30, 'd');
    ASSERT_TRUE(CreateDirectoryW(WidePath(folder).c_str(), nullptr));
  }
  for (const std::size_t length : {247u, 248u}) {
    std::string path = folder + "\\";
    path += std::string(length - path.size() - 4, 'f') + ".txt";
    ASSERT_EQ(path.size(), length);
    WriteBytes(path, "long");
    WriteBytes(List(), Crlf(path + "=" + Md5sumOf(path)) + Crlf(Entry("b.txt")));
    const WinRunResult result = Run();
    const std::string walk = Crlf(path + " --> Ok") + Crlf(At("b.txt") + " --> Ok");
    if (length == 247) {
      EXPECT_EQ(result.exitCode, 0u);
      EXPECT_EQ(result.out, walk);
    } else {
      EXPECT_EQ(result.exitCode, 255u);
      EXPECT_EQ(result.out, walk + Crlf("EPathTooLongException: The specified path is too long"));
    }
  }
}

// --- The program file ---

std::wstring VersionString(const std::vector<BYTE>& info, const wchar_t* name) {
  void* value = nullptr;
  UINT length = 0;
  const std::wstring key = L"\\StringFileInfo\\040904B0\\" + std::wstring(name);
  if (!VerQueryValueW(info.data(), key.c_str(), &value, &length) || length == 0) return L"";
  return std::wstring(static_cast<const wchar_t*>(value), length - 1);
}

TEST_F(WindowsChecker, VersionRecordReadsBack) {
  const std::wstring exe = WidePath(Exe());
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(exe.c_str(), &ignored);
  ASSERT_GT(size, 0u);
  std::vector<BYTE> info(size);
  ASSERT_TRUE(GetFileVersionInfoW(exe.c_str(), 0, size, info.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  EXPECT_EQ(fixed->dwFileVersionMS, (1u << 16) | 0u);
  EXPECT_EQ(fixed->dwFileVersionLS, (1u << 16) | 0u);
  EXPECT_EQ(fixed->dwProductVersionMS, (1u << 16) | 0u);
  EXPECT_EQ(fixed->dwProductVersionLS, 0u);
  EXPECT_EQ(VersionString(info, L"FileVersion"), L"1.0.1.0");
  EXPECT_EQ(VersionString(info, L"ProductVersion"), L"1.0.0.0");
  EXPECT_EQ(VersionString(info, L"ProductName"), L"Tressik");
  EXPECT_FALSE(VersionString(info, L"FileDescription").empty());
}

TEST_F(WindowsChecker, ManifestAsksForNoElevationAndLongPaths) {
  const HMODULE image = LoadLibraryExW(WidePath(Exe()).c_str(), nullptr,
                                       LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(image, nullptr);
  const HRSRC resource = FindResourceW(image, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
  ASSERT_NE(resource, nullptr);
  const char* const bytes = static_cast<const char*>(LockResource(LoadResource(image, resource)));
  const std::string manifest(bytes, SizeofResource(image, resource));
  FreeLibrary(image);
  EXPECT_NE(manifest.find("level=\"asInvoker\""), std::string::npos);
  EXPECT_NE(manifest.find(">true</longPathAware>"), std::string::npos);
}

}  // namespace
}  // namespace tressik::test
