// The checker as a user meets it: the built program, copied into a fresh folder beside its
// hash list, run as a child process; every case checks the exit code and the exact bytes
// of standard output and standard error.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "CheckerFolder.h"
#include "ProcessWatch.h"
#include "SpecialNodes.h"
#include "TestSupport.h"

namespace tressik::test {
namespace {

using namespace std::string_literals;

constexpr const char* kUtf8Locale = "C.UTF-8";

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Each test gets its own folder with a copy of the checker, so that the checker's hash
// list is that folder's TressikAdm.ini, plus a few files to list.
class CheckerProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    // The expected outputs in this file are written with this host's console line end.
    ASSERT_EQ(ConsoleLine(""), "\n");
    WriteBytes(At("a.txt"), "alpha\n");
    WriteBytes(At("b.txt"), "");
    std::string binary;
    for (int i = 0; i < 3000; ++i) binary += static_cast<char>(i * 7);
    WriteBytes(At("c.bin"), binary);
    std::filesystem::create_directory(At("sub"));
    ASSERT_EQ(mkfifo(At("fifo").c_str(), 0644), 0);
  }

  const std::string& Dir() const { return FFolder.Dir(); }
  std::string Exe() const { return FFolder.Exe(); }
  std::string List() const { return FFolder.List(); }
  std::string At(std::string_view name) const { return FFolder.At(name); }

  // "{dir}" -> the folder; "{x}" -> the folder's file x; "{x#}" -> md5sum's digest text of
  // that file in uppercase; "{x#lc}" -> the same in lowercase.
  std::string Expand(std::string_view text) const {
    std::string result;
    std::size_t pos = 0;
    while (pos < text.size()) {
      const std::size_t open = text.find('{', pos);
      if (open == std::string_view::npos) break;
      const std::size_t close = text.find('}', open);
      result += text.substr(pos, open - pos);
      result += ExpandKey(std::string(text.substr(open + 1, close - open - 1)));
      pos = close + 1;
    }
    if (pos < text.size()) result += text.substr(pos);
    return result;
  }

  void WriteList(std::string_view bytes) { WriteBytes(List(), bytes); }
  // data/a.txt: a listed file one folder down, for lists that name it relatively.
  void MakeDataFile() const {
    std::filesystem::create_directory(At("data"));
    WriteBytes(At("data/a.txt"), "relative\n");
  }

  // Runs a program under a UTF-8 locale, by default the fixture's copy of the checker.
  RunResult RunAt(const std::string& program, RunOptions options = {}) const {
    // The caller's own settings come later and win.
    options.env.insert(options.env.begin(), {"LC_ALL", kUtf8Locale});
    return RunProgram(program, options);
  }
  RunResult Run(std::vector<std::string> args = {}, RunOptions options = {}) const {
    options.args = std::move(args);
    return RunAt(Exe(), std::move(options));
  }
  // Standard output set up another way than the capturing pipe; a file is "out.log".
  RunResult RunWithStdout(StdoutMode mode, std::vector<std::string> args = {}) const {
    RunOptions options;
    options.stdoutMode = mode;
    if (mode == StdoutMode::kFile) options.stdoutPath = At("out.log");
    return Run(std::move(args), options);
  }
  // Runs the checker with the fault library preloaded: variable=value makes one system
  // call fail (tests/preload/fault_inject.cpp).
  static RunOptions FaultOptions(const std::string& variable, int error) {
    RunOptions options;
    std::string asan = std::getenv("ASAN_OPTIONS") != nullptr ? std::getenv("ASAN_OPTIONS") : "";
    options.env = {{"LD_PRELOAD", TRESSIK_FAULT_LIB},
                   {variable, std::to_string(error)},
                   // The library comes before a sanitizer runtime; that is on purpose.
                   {"ASAN_OPTIONS", asan + ":verify_asan_link_order=0"}};
    return options;
  }
  RunResult RunWithFault(const std::string& variable, int error) const {
    return Run({}, FaultOptions(variable, error));
  }
  RunResult RunIn(const std::string& currentDir) const {
    RunOptions options;
    options.cwd = currentDir;
    return Run({}, options);
  }

 private:
  std::string ExpandKey(const std::string& key) const {
    if (key == "dir") return Dir();
    const std::size_t hash = key.find('#');
    if (hash == std::string::npos) return At(key);
    const std::string digest = Md5sumOf(At(key.substr(0, hash)));
    return key.substr(hash + 1) == "lc" ? Lower(digest) : digest;
  }

  CheckerFolder FFolder;
};

// ---------------------------------------------------------------------------------------
// The walk: list bytes in, exact output and exit code out.

struct WalkCase {
  const char* name;
  std::string list;  // with the placeholders of CheckerProcess::Expand
  std::string out;
  int exitCode;
};

void PrintTo(const WalkCase& c, std::ostream* os) {
  *os << c.name;
}

class CheckerWalk : public CheckerProcess, public ::testing::WithParamInterface<WalkCase> {};

TEST_P(CheckerWalk, OutputAndExitCode) {
  const WalkCase& c = GetParam();
  WriteList(Expand(c.list));
  const RunResult result = Run();
  EXPECT_EQ(result.out, Expand(c.out));
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.exitCode, c.exitCode);
}

const std::string kNotRegular = "EFOpenError: Cannot open file \"";

INSTANTIATE_TEST_SUITE_P(
    Table, CheckerWalk,
    ::testing::Values(
        WalkCase{"AllOk", "{a.txt}={a.txt#}\r\n{b.txt}={b.txt#}\r\n{c.bin}={c.bin#}\r\n",
                 "{a.txt} --> Ok\n{b.txt} --> Ok\n{c.bin} --> Ok\n", 0},
        WalkCase{"EmptyList", "", "", 0}, WalkCase{"OnlyUtf8Mark", "\xEF\xBB\xBF", "", 0},
        WalkCase{"OnlyUtf16Mark", "\xFF\xFE", "", 0},
        WalkCase{"SingleLineEnd", "\r\n", " --> File not found\n", 2},
        WalkCase{"BlankLineBetween", "{a.txt}={a.txt#}\r\n\r\n{b.txt}={b.txt#}\r\n",
                 "{a.txt} --> Ok\n --> File not found\n", 2},
        WalkCase{"ExtraLineEndAtEnd", "{a.txt}={a.txt#}\r\n\r\n",
                 "{a.txt} --> Ok\n --> File not found\n", 2},
        WalkCase{"LineWithoutEquals", "[Files]\r\n{a.txt}={a.txt#}\r\n", " --> File not found\n",
                 2},
        WalkCase{"MissingFile", "{a.txt}={a.txt#}\r\n{gone.txt}={a.txt#}\r\n",
                 "{a.txt} --> Ok\n{gone.txt} --> File not found\n", 2},
        WalkCase{"FolderEntry", "{sub}={a.txt#}\r\n", "{sub} --> File not found\n", 2},
        WalkCase{"BlankBeforeEquals", "{a.txt} ={a.txt#}\r\n", "{a.txt}  --> File not found\n", 2},
        WalkCase{"EmptyDigest", "{a.txt}=\r\n", "{a.txt} --> Has sum mismatch\n", 1},
        WalkCase{"LowercaseDigest", "{a.txt}={a.txt#lc}\r\n", "{a.txt} --> Has sum mismatch\n", 1},
        WalkCase{"TrailingBlank", "{a.txt}={a.txt#} \r\n", "{a.txt} --> Has sum mismatch\n", 1},
        WalkCase{"TextAfterDigest", "{a.txt}={a.txt#}=x\r\n", "{a.txt} --> Has sum mismatch\n", 1},
        WalkCase{"SamePathTwice", "{a.txt}={a.txt#}\r\n{a.txt}={a.txt#}\r\n",
                 "{a.txt} --> Ok\n{a.txt} --> Ok\n", 0},
        WalkCase{"LfEndsWithoutFinalEnd", "{a.txt}={a.txt#}\n{b.txt}={b.txt#}",
                 "{a.txt} --> Ok\n{b.txt} --> Ok\n", 0},
        WalkCase{"CrEnds", "{a.txt}={a.txt#}\r{b.txt}={b.txt#}\r",
                 "{a.txt} --> Ok\n{b.txt} --> Ok\n", 0},
        // A NUL no longer ends the text quietly (a crash that left zeros in the list would
        // hide every entry after them): the list cannot be read, and nothing is checked.
        WalkCase{"NulMakesTheListUnreadable", "{a.txt}={a.txt#}\r\n\0{gone.txt}=\r\n"s,
                 "EEncodingError: Cannot read file \"{TressikAdm.ini}\". The text holds a NUL "
                 "character in line 2, as UTF-16 text without a byte-order mark or a file "
                 "damaged by a crash does\n",
                 255},
        WalkCase{"NulInTheMiddleOfALine", "{a.txt}={a.txt#}\r\n{b.txt}=\0{b.txt#}\r\n"s,
                 "EEncodingError: Cannot read file \"{TressikAdm.ini}\". The text holds a NUL "
                 "character in line 2, as UTF-16 text without a byte-order mark or a file "
                 "damaged by a crash does\n",
                 255},
        WalkCase{"Utf16LEWithoutMark", "a\0=\0\r\0\n\0"s,
                 "EEncodingError: Cannot read file \"{TressikAdm.ini}\". The text holds a NUL "
                 "character in line 1, as UTF-16 text without a byte-order mark or a file "
                 "damaged by a crash does\n",
                 255},
        WalkCase{"Utf8Mark", "\xEF\xBB\xBF{a.txt}={a.txt#}\r\n", "{a.txt} --> Ok\n", 0},
        // Bytes that yield no entry are a list that cannot be read, never a clean run.
        WalkCase{"InvalidUtf8AfterMark", "\xEF\xBB\xBF{a.txt}={a.txt#}\xFF\r\n",
                 "EEncodingError: Cannot read file \"{TressikAdm.ini}\". The text after its "
                 "UTF-8 byte-order mark is not valid UTF-8\n",
                 255},
        WalkCase{"Utf16BEWithoutMark", "\0a\0=\0\r\0\n"s,
                 "EEncodingError: Cannot read file \"{TressikAdm.ini}\". The text ends at a NUL "
                 "in its first character, as UTF-16 or UTF-32 text without a byte-order mark "
                 "does\n",
                 255},
        WalkCase{"Utf32LEMark", "\xFF\xFE\0\0a\0\0\0"s,
                 "EEncodingError: Cannot read file \"{TressikAdm.ini}\". The text ends at a NUL "
                 "in its first character, as UTF-16 or UTF-32 text without a byte-order mark "
                 "does\n",
                 255},
        // Neither may hang the run nor be digested: a device that never ends, a FIFO
        // that nobody writes.
        WalkCase{
            "CharacterDevice", "{a.txt}={a.txt#}\r\n/dev/zero={a.txt#}\r\n",
            "{a.txt} --> Ok\n/dev/zero --> " + kNotRegular + "/dev/zero\". Not a regular file\n",
            255},
        WalkCase{"Fifo", "{fifo}={a.txt#}\r\n",
                 "{fifo} --> " + kNotRegular + "{fifo}\". Not a regular file\n", 255}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CheckerProcess, Utf16ListsInBothByteOrders) {
  const std::string text = Expand("{a.txt}={a.txt#}\r\n{c.bin}={c.bin#}\r\n");
  const std::u16string wide(text.begin(), text.end());  // ASCII only
  for (const std::string& bytes : {"\xFF\xFE" + Utf16LE(wide), "\xFE\xFF" + Utf16BE(wide)}) {
    WriteList(bytes);
    const RunResult result = Run();
    EXPECT_EQ(result.out, Expand("{a.txt} --> Ok\n{c.bin} --> Ok\n"));
    EXPECT_EQ(result.exitCode, 0);
  }
}

TEST_F(CheckerProcess, MismatchInThirdOfTenEndsTheWalk) {
  std::string list;
  for (int i = 0; i < 10; ++i) {
    const std::string name = Numbered("f", i);
    WriteBytes(At(name), Numbered("content ", i));
    list += Expand("{" + name + "}={" + name + "#}\r\n");
  }
  WriteList(list);
  WriteBytes(At("f2"), "changed");
  // Old times show that no refresh ran after the mismatch.
  for (int i = 0; i < 10; ++i) SetFileTimes(At(Numbered("f", i)), {1000000000, 0, 1000000000, 0});
  const RunResult result = Run({"-r", "100"});
  EXPECT_EQ(result.out, Expand("{f0} --> Ok\n{f1} --> Ok\n{f2} --> Has sum mismatch\n"));
  EXPECT_EQ(result.exitCode, 1);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(GetFileTimes(At(Numbered("f", i))).mtimeSec, 1000000000) << "f" << i;
  }
}

TEST_F(CheckerProcess, ManyEntriesThroughAPipe) {
  // Far more than the output buffer holds: every line must arrive, in order.
  const std::string line = Expand("{a.txt}={a.txt#}\r\n");
  std::string list, expected;
  for (int i = 0; i < 2000; ++i) list += line;
  for (int i = 0; i < 2000; ++i) expected += Expand("{a.txt} --> Ok\n");
  WriteList(list);
  const RunResult result = Run();
  EXPECT_EQ(result.out, expected);
  EXPECT_EQ(result.exitCode, 0);
}

// A file name must not steer the terminal it is printed on: its control characters show
// as "?" there, while a pipe gets the exact bytes.
TEST_F(CheckerProcess, ControlCharactersInNamesShowAsQuestionMarksOnATerminal) {
  const std::string name = "x\x1B[2K\bOk\x7F.txt";
  WriteBytes(At(name), "tricky\n");
  WriteList(At(name) + "=0\r\n");
  RunResult result = RunWithStdout(StdoutMode::kTerminal);
  EXPECT_EQ(result.out, At("x?[2K?Ok?.txt") + " --> Has sum mismatch\r\n");
  EXPECT_EQ(result.exitCode, 1);
  result = Run();
  EXPECT_EQ(result.out, At(name) + " --> Has sum mismatch\n");
  EXPECT_EQ(result.exitCode, 1);
}

// A parent may hand over a non-blocking pipe: when it is full, the checker waits for room
// like any writer, instead of taking "try again" for a failed write.
TEST_F(CheckerProcess, NonBlockingOutputIsWaitedForWhenFull) {
  const std::string line = Expand("{a.txt}={a.txt#}\r\n");
  std::string list, expected;
  for (int i = 0; i < 500; ++i) list += line;
  for (int i = 0; i < 500; ++i) expected += Expand("{a.txt} --> Ok\n");
  WriteList(list);
  const RunResult result = RunWithStdout(StdoutMode::kNonBlockingFullPipe);
  EXPECT_EQ(result.err, "");
  EXPECT_TRUE(result.out == expected)
      << result.out.size() << " of " << expected.size() << " bytes arrived";
  EXPECT_EQ(result.exitCode, 0);
}

TEST_F(CheckerProcess, OutputRedirectedToAFile) {
  WriteList(Expand("{a.txt}={a.txt#}\r\n{b.txt}=0\r\n"));
  const RunResult result = RunWithStdout(StdoutMode::kFile);
  EXPECT_EQ(ReadBytes(At("out.log")), Expand("{a.txt} --> Ok\n{b.txt} --> Has sum mismatch\n"));
  EXPECT_EQ(result.exitCode, 1);
}

TEST_F(CheckerProcess, OutputToATerminal) {
  WriteList(Expand("{a.txt}={a.txt#}\r\n{b.txt}=0\r\n"));
  const RunResult result = RunWithStdout(StdoutMode::kTerminal);
  // The terminal's line discipline, not the checker, puts CR before each LF.
  EXPECT_EQ(result.out, Expand("{a.txt} --> Ok\r\n{b.txt} --> Has sum mismatch\r\n"));
  EXPECT_EQ(result.exitCode, 1);
}

// ---------------------------------------------------------------------------------------
// Each line reaches a pipe when its entry is decided, and a walk that has ended ends the
// run: digests of later entries stop, however large their files.

// A pipe that a running checker writes its standard output into, read while it runs.
class OutputPipe {
 public:
  OutputPipe() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2");
    FRead = fds[0];
    FWrite = fds[1];
  }
  ~OutputPipe() {
    CloseWriteEnd();
    close(FRead);
  }
  OutputPipe(const OutputPipe&) = delete;
  OutputPipe& operator=(const OutputPipe&) = delete;

  // Fills the pipe before the child starts, so that its first write waits until
  // TakeFiller: the child's reporting thread is held there meanwhile.
  void FillUp() {
    const int flags = fcntl(FWrite, F_GETFL);
    if (flags < 0 || fcntl(FWrite, F_SETFL, flags | O_NONBLOCK) != 0)
      throw std::runtime_error("F_SETFL");
    const std::string filler(4096, '#');
    for (;;) {
      const ssize_t n = write(FWrite, filler.data(), filler.size());
      if (n <= 0) break;
      FFiller += static_cast<std::size_t>(n);
    }
    if (fcntl(FWrite, F_SETFL, flags) != 0) throw std::runtime_error("F_SETFL");
  }
  // Reads the filler back out: the child's writes go through from now on.
  void TakeFiller() {
    std::string filler;
    while (filler.size() < FFiller) {
      char buffer[4096];
      const ssize_t n = read(FRead, buffer, std::min(sizeof buffer, FFiller - filler.size()));
      if (n <= 0) throw std::runtime_error("the filler ended early");
      filler.append(buffer, static_cast<std::size_t>(n));
    }
    FFiller = 0;
  }
  // The child's standard output, given up here once the child has it.
  void Hand(RunOptions& options) {
    options.stdoutMode = StdoutMode::kGiven;
    options.stdoutFd = FWrite;
    options.onStart = [this](int) { CloseWriteEnd(); };
  }
  // What arrives until it holds lines line ends, the child closes its end, or the patience
  // runs out: a guard against a run that would never write them, not a measurement.
  std::string ReadLines(int lines, std::chrono::seconds patience) const {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    std::string text;
    while (std::count(text.begin(), text.end(), '\n') < lines) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd watched{FRead, POLLIN, 0};
      if (poll(&watched, 1, static_cast<int>(left.count())) <= 0) continue;
      char buffer[4096];
      const ssize_t n = read(FRead, buffer, sizeof buffer);
      if (n == 0 || (n < 0 && errno != EINTR)) break;
      if (n > 0) text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
  }

 private:
  void CloseWriteEnd() {
    if (FWrite >= 0) close(FWrite);
    FWrite = -1;
  }

  int FRead = -1;
  int FWrite = -1;
  std::size_t FFiller = 0;
};

// Returns once the running checker holds the file open, or fails when it ends first or
// that takes beyond any machine's patience.
void WaitUntilOpen(const Running& run, const std::string& path) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (ReadPosition(run, path) < 0) {
    if (run.Exited() || std::chrono::steady_clock::now() > deadline) {
      throw std::runtime_error("the checker never opened " + path);
    }
    // Only a look again, nothing measured.
    const timespec pause{0, 1000000};
    nanosleep(&pause, nullptr);
  }
}

// Far beyond anything these runs need; a run that waits for a huge file's digest instead
// runs into it.
constexpr std::chrono::seconds kHangGuard{20};

// The processors a child started meanwhile from this thread may use; all of them again
// when the object goes.
class ScopedProcessors {
 public:
  explicit ScopedProcessors(int count) {
    if (sched_getaffinity(0, sizeof FSaved, &FSaved) != 0) throw std::runtime_error("affinity");
    if (count <= 0) return;
    cpu_set_t fewer;
    CPU_ZERO(&fewer);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < count; ++cpu) {
      if (CPU_ISSET(cpu, &FSaved)) {
        CPU_SET(cpu, &fewer);
        ++taken;
      }
    }
    if (sched_setaffinity(0, sizeof fewer, &fewer) != 0) throw std::runtime_error("affinity");
  }
  ~ScopedProcessors() { sched_setaffinity(0, sizeof FSaved, &FSaved); }
  ScopedProcessors(const ScopedProcessors&) = delete;
  ScopedProcessors& operator=(const ScopedProcessors&) = delete;

 private:
  cpu_set_t FSaved;
};

// One processor (every entry digested where it is decided), two (one thread beside the
// reporting one) and all of this machine's.
class CheckerWalkEnd : public CheckerProcess, public ::testing::WithParamInterface<int> {
 protected:
  // A run whose read of stalled.txt the fault library holds until the gate opens, its
  // output into the pipe.
  static RunOptions StalledReadOptions(const Gate& gate, OutputPipe& output) {
    RunOptions options = FaultOptions("TRESSIK_FAULT_STALL_READ", 0);
    for (auto& [name, value] : options.env) {
      if (name == "TRESSIK_FAULT_STALL_READ") value = "stalled.txt";
    }
    options.env.push_back({"LC_ALL", kUtf8Locale});
    options.stdinFd = gate.ReadEnd();
    options.killAfterSeconds = static_cast<int>(kHangGuard.count()) * 2;
    output.Hand(options);
    return options;
  }
  // The read of stalled.txt is still held; once let go, its verdict and b.txt's line follow
  // and the run ends well.
  void ExpectTheRestOnceLetGo(Running& run, Gate& gate, const OutputPipe& output) const {
    EXPECT_FALSE(run.Exited()) << "the read of stalled.txt was not held";
    gate.Open();
    EXPECT_EQ(output.ReadLines(2, kHangGuard), Expand("Ok\n{b.txt} --> Ok\n"));
    const RunResult result = run.Wait();
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, "");
  }
};

// A mismatch in the first entry, then files of 15 TiB (sparse, so the test writes almost
// nothing): the mismatch line is in the pipe at once and the run ends, while a digest of
// any of them would take hours. Whichever thread took which file, its digest stops.
TEST_P(CheckerWalkEnd, AMismatchBeforeHugeFilesIsPrintedAndEndsTheRun) {
  const std::string huge = At("huge.img");
  {
    const int fd = open(huge.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    const bool sized = ftruncate(fd, off_t{15} << 40) == 0;
    close(fd);
    if (!sized) GTEST_SKIP() << "this file system holds no file of 15 TiB: " << strerror(errno);
  }
  std::string list = Expand("{a.txt}=0\r\n");
  for (int i = 0; i < 20; ++i) list += huge + "=0\r\n";
  WriteList(list);
  OutputPipe output;
  RunOptions options;
  options.env = {{"LC_ALL", kUtf8Locale}};
  options.killAfterSeconds = static_cast<int>(kHangGuard.count());
  output.Hand(options);
  const ScopedProcessors processors(GetParam());
  Running run(Exe(), options);
  EXPECT_EQ(output.ReadLines(1, kHangGuard), Expand("{a.txt} --> Has sum mismatch\n"));
  const RunResult result = run.Wait();
  EXPECT_FALSE(result.timedOut) << "the run went on digesting after its walk had ended";
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.err, "");
}

// A read that hangs (held by the fault library until the test lets it go): the lines
// decided before it are in the pipe meanwhile, and the rest follows once it is let go.
// With threads beside the reporting one, the reporting thread is held at its first write
// into a full pipe until another thread has the hanging file open. The scalar kernel's
// few lanes keep ended entries back for a moment, never while their thread waits.
TEST_P(CheckerWalkEnd, LinesReachAPipeWhileALaterReadHangs) {
  WriteBytes(At("stalled.txt"), "held back\n");
  WriteList(Expand("{a.txt}={a.txt#}\r\n{stalled.txt}={stalled.txt#}\r\n{b.txt}={b.txt#}\r\n"));
  for (const char* kernel : {"", "scalar"}) {
    SCOPED_TRACE(std::string("kernel: ") + (*kernel ? kernel : "its own pick"));
    Gate gate;
    OutputPipe output;
    RunOptions options = StalledReadOptions(gate, output);
    if (*kernel) options.env.push_back({"TRESSIK_MD5_KERNEL", kernel});
    const bool threads = GetParam() != 1;
    if (threads) output.FillUp();
    const ScopedProcessors processors(GetParam());
    Running run(Exe(), options);
    if (threads) {
      WaitUntilOpen(run, At("stalled.txt"));
      output.TakeFiller();
    }
    // The next entry's head is out as well: it is written before its file is read.
    EXPECT_EQ(output.ReadLines(1, kHangGuard), Expand("{a.txt} --> Ok\n{stalled.txt} --> "));
    ExpectTheRestOnceLetGo(run, gate, output);
  }
}

// The other case: a thread beside the reporting one reads a large first entry, and the
// reporting thread, meanwhile, the hanging file itself (it is held at its first write
// until the large file is open, so the other thread has that one). The first entry's
// line still reaches the pipe while the read hangs: the thread that finishes it reports
// it.
class CheckerWalkBeside : public CheckerWalkEnd {};

TEST_P(CheckerWalkBeside, ALineDecidedWhileTheReportingThreadsReadHangsReachesThePipe) {
  const std::string big = At("big.img");
  {
    const int fd = open(big.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, off_t{128} << 20), 0);
    close(fd);
  }
  WriteBytes(At("stalled.txt"), "held back\n");
  WriteList(Expand("{big.img}={big.img#}\r\n{stalled.txt}={stalled.txt#}\r\n{b.txt}={b.txt#}\r\n"));
  Gate gate;
  OutputPipe output;
  RunOptions options = StalledReadOptions(gate, output);
  output.FillUp();
  const ScopedProcessors processors(GetParam());
  Running run(Exe(), options);
  WaitUntilOpen(run, big);
  output.TakeFiller();
  EXPECT_EQ(output.ReadLines(1, kHangGuard), Expand("{big.img} --> Ok\n{stalled.txt} --> "));
  ExpectTheRestOnceLetGo(run, gate, output);
}

std::string ProcessorsName(const ::testing::TestParamInfo<int>& info) {
  return info.param == 0 ? std::string("All") : std::to_string(info.param);
}

INSTANTIATE_TEST_SUITE_P(Processors, CheckerWalkEnd, ::testing::Values(1, 2, 0), ProcessorsName);
INSTANTIATE_TEST_SUITE_P(Processors, CheckerWalkBeside, ::testing::Values(2, 0), ProcessorsName);

// ---------------------------------------------------------------------------------------
// Objects that are not file content are refused on their type alone, never opened: the
// open itself would act on them (a FIFO's waiting writer is released, a device rewinds).

TEST_F(CheckerProcess, FifoAndSocketAreNeverOpened) {
  const SocketAt listening(At("sock"));
  for (const char* name : {"fifo", "sock"}) {
    OpenWatch watch;
    watch.Watch(At(name));
    WriteList(Expand("{a.txt}={a.txt#}\r\n{" + std::string(name) + "}={a.txt#}\r\n"));
    const RunResult result = Run();
    EXPECT_EQ(result.out, Expand("{a.txt} --> Ok\n{" + std::string(name) + "} --> " + kNotRegular +
                                 "{" + name + "}\". Not a regular file\n"));
    EXPECT_EQ(result.exitCode, 255);
    EXPECT_EQ(watch.OpensSoFar(), 0) << name << " was opened";
  }
}

// Digesting reads a file without moving its access time (the checker runs as root or as
// the files' owner here): a run leaves no trace on what it checks.
TEST_F(CheckerProcess, DigestLeavesTheAccessTimeAlone) {
  const FileTimes old{1000000000, 0, 1000000000, 0};
  // Whether this file system moves access times on a read at all: else nothing can show.
  WriteBytes(At("probe.txt"), "probe\n");
  SetFileTimes(At("probe.txt"), old);
  (void)ReadBytes(At("probe.txt"));
  if (GetFileTimes(At("probe.txt")).atimeSec == old.atimeSec) {
    GTEST_SKIP() << "this file system does not move access times on reads (noatime)";
  }
  WriteList(Expand("{a.txt}={a.txt#}\r\n{c.bin}={c.bin#}\r\n"));
  for (const char* name : {"a.txt", "c.bin", "TressikAdm.ini"}) SetFileTimes(At(name), old);
  const RunResult result = Run({"-r", "0"});
  EXPECT_EQ(result.exitCode, 0);
  for (const char* name : {"a.txt", "c.bin", "TressikAdm.ini"}) {
    EXPECT_EQ(GetFileTimes(At(name)).atimeSec, old.atimeSec) << name;
  }
}

// Files of the kernel's pseudo-filesystems report a size (0, or a page) that is not their
// length: they are digested by their content, read to the end, as md5sum reads them.
TEST_F(CheckerProcess, PseudoFilesAreDigestedByTheirContent) {
  std::string list, expected;
  for (const char* path :
       {"/proc/version", "/proc/sys/kernel/ostype", "/proc/filesystems",
        "/sys/kernel/mm/transparent_hugepage/enabled", "/sys/fs/cgroup/cgroup.controllers"}) {
    if (access(path, R_OK) != 0) continue;
    list += std::string(path) + "=" + Md5sumOf(path) + "\r\n";
    expected += std::string(path) + " --> Ok\n";
  }
  ASSERT_FALSE(list.empty()) << "no pseudo-file to read: /proc is not mounted";
  WriteList(list);
  const RunResult result = Run();
  EXPECT_EQ(result.out, expected);
  EXPECT_EQ(result.exitCode, 0);
}

// ---------------------------------------------------------------------------------------
// The hash list itself.

TEST_F(CheckerProcess, MissingListIsReportedEvenWhenQuiet) {
  for (const auto& args : std::vector<std::vector<std::string>>{{}, {"-off"}, {"/OFF"}}) {
    const RunResult result = Run(args);
    EXPECT_EQ(result.out, Expand("File {TressikAdm.ini} is not found!\n"));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exitCode, 3);
  }
}

TEST_F(CheckerProcess, ListThatIsAFolderOrDanglingLinkIsNotFound) {
  std::filesystem::create_directory(List());
  EXPECT_EQ(Run().exitCode, 3);
  std::filesystem::remove(List());
  std::filesystem::create_symlink(At("nowhere"), List());
  const RunResult result = Run();
  EXPECT_EQ(result.out, Expand("File {TressikAdm.ini} is not found!\n"));
  EXPECT_EQ(result.exitCode, 3);
}

struct ProgramNameCase {
  const char* program;
  const char* list;
};

void PrintTo(const ProgramNameCase& c, std::ostream* os) {
  *os << c.program;
}

class CheckerProgramName : public CheckerProcess,
                           public ::testing::WithParamInterface<ProgramNameCase> {};

// The list's name follows the program file's own name, whatever argv[0] says.
TEST_P(CheckerProgramName, ListNameFollowsTheProgramFile) {
  std::filesystem::create_directory(At("tools.d"));
  CopyExecutable(TRESSIK_EXE, At(GetParam().program));
  RunOptions options;
  options.argv0 = "Tressik";
  const RunResult result = RunAt(At(GetParam().program), options);
  EXPECT_EQ(result.out, "File " + At(GetParam().list) + " is not found!\n");
  EXPECT_EQ(result.exitCode, 3);
}

INSTANTIATE_TEST_SUITE_P(Table, CheckerProgramName,
                         ::testing::Values(ProgramNameCase{"Checker", "CheckerAdm.ini"},
                                           ProgramNameCase{"Tressik.bin", "TressikAdm.ini"},
                                           ProgramNameCase{"Tressik.old.bin", "Tressik.oldAdm.ini"},
                                           ProgramNameCase{"tools.d/Tressik",
                                                           "tools.d/TressikAdm.ini"}));

TEST_F(CheckerProcess, ListBesideTheLinkedProgramNotBesideTheLink) {
  WriteList(Expand("{a.txt}={a.txt#}\r\n"));
  TempDir other;
  std::filesystem::create_symlink(Exe(), other / "Tressik");
  const RunResult result = RunAt(other / "Tressik");
  EXPECT_EQ(result.out, Expand("{a.txt} --> Ok\n"));
  EXPECT_EQ(result.exitCode, 0);
}

// Without its own path there is no list: never one from the current folder instead, and
// the report is written even when quiet, as a missing list's message is.
TEST_F(CheckerProcess, UnknownOwnPathIsAnErrorNotTheCurrentFolder) {
  WriteList(Expand("{a.txt}={a.txt#}\r\n"));
  // What a fallback to the current folder would find ("Adm.ini" beside nothing).
  WriteBytes(At("Adm.ini"), Expand("{a.txt}={a.txt#}\r\n"));
  WriteBytes(At("TressikAdm.ini"), Expand("{a.txt}={a.txt#}\r\n"));
  for (const int error : {ENOENT, ENAMETOOLONG}) {
    for (const auto& args : std::vector<std::vector<std::string>>{{}, {"-off"}}) {
      RunOptions options = FaultOptions("TRESSIK_FAULT_SELF_EXE", error);
      options.cwd = Dir();
      options.args = args;
      const RunResult result = RunAt(Exe(), options);
      EXPECT_EQ(result.out, "EOSError: Cannot tell the program's own path. " +
                                std::string(std::strerror(error)) + "\n");
      EXPECT_EQ(result.exitCode, 255);
    }
  }
}

// A program file deleted or replaced while it runs: the system names it with a
// " (deleted)" suffix, and the list is still the one beside the path it was started from.
TEST_F(CheckerProcess, DeletedOrReplacedProgramFindsItsListBesideItsPath) {
  WriteList(Expand("{a.txt}={a.txt#}\r\n"));
  for (const bool replaced : {false, true}) {
    CopyExecutable(TRESSIK_EXE, At("Running"));
    // Started through a descriptor of the file, after the file has left its folder.
    const int fd = open(At("Running").c_str(), O_RDONLY);  // inherited by the child
    ASSERT_GE(fd, 0);
    ASSERT_EQ(unlink(At("Running").c_str()), 0);
    if (replaced) WriteBytes(At("Running"), "another program\n");
    WriteBytes(At("RunningAdm.ini"), Expand("{a.txt}={a.txt#}\r\n"));
    RunOptions options;
    options.argv0 = "Running";
    const RunResult result = RunAt("/proc/self/fd/" + std::to_string(fd), options);
    close(fd);
    EXPECT_EQ(result.out, Expand("{a.txt} --> Ok\n")) << "replaced=" << replaced;
    EXPECT_EQ(result.exitCode, 0);
    std::filesystem::remove(At("Running"));
  }
}

// A program whose file is really named with that suffix keeps its name.
TEST_F(CheckerProcess, ProgramNamedLikeADeletedOneKeepsItsName) {
  CopyExecutable(TRESSIK_EXE, At("Tressik (deleted)"));
  const RunResult result = RunAt(At("Tressik (deleted)"));
  EXPECT_EQ(result.out, "File " + At("Tressik (deleted)Adm.ini") + " is not found!\n");
  EXPECT_EQ(result.exitCode, 3);
}

// ---------------------------------------------------------------------------------------
// Quiet switches.

struct QuietCase {
  std::vector<std::string> args;
  bool quiet;
};

void PrintTo(const QuietCase& c, std::ostream* os) {
  *os << "[ ";
  for (const auto& arg : c.args) *os << arg << ' ';
  *os << ']';
}

class CheckerQuiet : public CheckerProcess, public ::testing::WithParamInterface<QuietCase> {};

TEST_P(CheckerQuiet, SilencesEverythingButTheExitCode) {
  WriteList(Expand("{a.txt}={a.txt#}\r\n{b.txt}=WRONG\r\n"));
  const RunResult result = Run(GetParam().args);
  EXPECT_EQ(result.out,
            GetParam().quiet ? "" : Expand("{a.txt} --> Ok\n{b.txt} --> Has sum mismatch\n"));
  EXPECT_EQ(result.exitCode, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CheckerQuiet,
    ::testing::Values(QuietCase{{}, false}, QuietCase{{"/off"}, true}, QuietCase{{"-off"}, true},
                      QuietCase{{"/OFF"}, true}, QuietCase{{"-Off"}, true},
                      QuietCase{{"x", "-r", "3", "/off"}, true}, QuietCase{{"-r", "-off"}, true},
                      QuietCase{{"--off"}, false}, QuietCase{{"off"}, false},
                      QuietCase{{"/off:1"}, false}, QuietCase{{"/offx"}, false},
                      QuietCase{{"/o", "ff"}, false}));

TEST_F(CheckerProcess, QuietErrorPrintsNothingButKeepsItsCode) {
  WriteList("/dev/zero=0\r\n");
  const RunResult result = Run({"-off"});
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.exitCode, 255);
}

// ---------------------------------------------------------------------------------------
// The complete report: every entry in list order, each problem on its own line, the exit
// code of the first problem, and no refresh after any problem.

struct CompleteReportCase {
  const char* name;
  std::vector<std::string> args;
  std::string list;  // with the placeholders of CheckerProcess::Expand
  std::string out;
  int exitCode;
  bool refreshed;  // some listed file has a new last-write time afterwards
};

void PrintTo(const CompleteReportCase& c, std::ostream* os) {
  *os << c.name;
}

class CheckerCompleteReport : public CheckerProcess,
                              public ::testing::WithParamInterface<CompleteReportCase> {};

TEST_P(CheckerCompleteReport, EveryEntryAndTheFirstProblemsCode) {
  const CompleteReportCase& c = GetParam();
  WriteList(Expand(c.list));
  constexpr int64_t kOld = 1000000000;
  const char* const files[] = {"a.txt", "b.txt", "c.bin"};
  for (const char* name : files) SetFileTimes(At(name), {kOld, 0, kOld, 0});
  const RunResult result = Run(c.args);
  EXPECT_EQ(result.out, Expand(c.out));
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.exitCode, c.exitCode);
  bool refreshed = false;
  for (const char* name : files) refreshed = refreshed || GetFileTimes(At(name)).mtimeSec != kOld;
  EXPECT_EQ(refreshed, c.refreshed);
}

// The listed files' lines in a run that meets every verdict and an entry's error.
const std::string kFifoError = "EFOpenError: Cannot open file \"{fifo}\". Not a regular file";

INSTANTIATE_TEST_SUITE_P(
    Table, CheckerCompleteReport,
    ::testing::Values(
        CompleteReportCase{"CleanRunRefreshes",
                           {"-all", "-r", "100"},
                           "{a.txt}={a.txt#}\r\n{b.txt}={b.txt#}\r\n{c.bin}={c.bin#}\r\n",
                           "{a.txt} --> Ok\n{b.txt} --> Ok\n{c.bin} --> Ok\n",
                           0,
                           true},
        CompleteReportCase{"MismatchFirst",
                           {"-all", "-r", "100"},
                           "{a.txt}=0\r\n{gone.txt}={a.txt#}\r\n{fifo}={a.txt#}\r\n"
                           "{b.txt}={b.txt#}\r\n",
                           "{a.txt} --> Has sum mismatch\n{gone.txt} --> File not found\n"
                           "{fifo} --> " +
                               kFifoError + "\n{b.txt} --> Ok\n",
                           1,
                           false},
        CompleteReportCase{"MissingFirst",
                           {"-all", "-r", "100"},
                           "{a.txt}={a.txt#}\r\n{sub}={a.txt#}\r\n{b.txt}=0\r\n"
                           "{c.bin}={c.bin#}\r\n",
                           "{a.txt} --> Ok\n{sub} --> File not found\n"
                           "{b.txt} --> Has sum mismatch\n{c.bin} --> Ok\n",
                           2,
                           false},
        CompleteReportCase{"EntryErrorFirstAndTheWalkGoesOn",
                           {"-all", "-r", "100"},
                           "{fifo}={a.txt#}\r\n{a.txt}=0\r\n/dev/zero=0\r\n"
                           "{b.txt}={b.txt#}\r\n",
                           "{fifo} --> " + kFifoError +
                               "\n{a.txt} --> Has sum mismatch\n/dev/zero --> EFOpenError: "
                               "Cannot open file \"/dev/zero\". Not a regular file\n"
                               "{b.txt} --> Ok\n",
                           255,
                           false},
        CompleteReportCase{"BlankLineIsAMissingEntry",
                           {"-all"},
                           "{a.txt}={a.txt#}\r\n\r\n{b.txt}={b.txt#}\r\n",
                           "{a.txt} --> Ok\n --> File not found\n{b.txt} --> Ok\n",
                           2,
                           false},
        // The list is not an entry: it ends the run before anything is checked.
        CompleteReportCase{"ListErrorEndsTheRun",
                           {"-all"},
                           "{a.txt}={a.txt#}\r\n\0{b.txt}=0\r\n"s,
                           "EEncodingError: Cannot read file \"{TressikAdm.ini}\". The text "
                           "holds a NUL character in line 2, as UTF-16 text without a "
                           "byte-order mark or a file damaged by a crash does\n",
                           255,
                           false},
        CompleteReportCase{"QuietKeepsTheFirstProblemsCode",
                           {"-off", "-all", "-r", "100"},
                           "{a.txt}={a.txt#}\r\n{gone.txt}=0\r\n{b.txt}=0\r\n",
                           "",
                           2,
                           false},
        CompleteReportCase{"QuietCleanRunRefreshes",
                           {"/all", "/off", "-r", "100"},
                           "{a.txt}={a.txt#}\r\n{b.txt}={b.txt#}\r\n{c.bin}={c.bin#}\r\n",
                           "",
                           0,
                           true},
        CompleteReportCase{"SlashAndAnyCase",
                           {"x", "/ALL"},
                           "{a.txt}=0\r\n{b.txt}={b.txt#}\r\n",
                           "{a.txt} --> Has sum mismatch\n{b.txt} --> Ok\n",
                           1,
                           false},
        CompleteReportCase{"MixedCase",
                           {"-All"},
                           "{a.txt}=0\r\n{b.txt}={b.txt#}\r\n",
                           "{a.txt} --> Has sum mismatch\n{b.txt} --> Ok\n",
                           1,
                           false},
        // A switch after -r is the refresh count's text and still the switch.
        CompleteReportCase{"AsTheRefreshCountsText",
                           {"-r", "-all"},
                           "{a.txt}=0\r\n{b.txt}={b.txt#}\r\n",
                           "{a.txt} --> Has sum mismatch\n{b.txt} --> Ok\n",
                           1,
                           false},
        // Only the whole argument is the switch: these walks end at the first problem.
        CompleteReportCase{"AllxIsNotTheSwitch",
                           {"-allx"},
                           "{a.txt}=0\r\n{b.txt}={b.txt#}\r\n",
                           "{a.txt} --> Has sum mismatch\n",
                           1,
                           false},
        CompleteReportCase{"DoubleDashIsNotTheSwitch",
                           {"--all", "all", "/all:1"},
                           "{a.txt}={a.txt#}\r\n{gone.txt}=0\r\n{b.txt}=0\r\n",
                           "{a.txt} --> Ok\n{gone.txt} --> File not found\n",
                           2,
                           false},
        CompleteReportCase{"WithoutTheSwitchAnErrorEndsTheRun",
                           {},
                           "{a.txt}={a.txt#}\r\n{fifo}={a.txt#}\r\n{b.txt}=0\r\n",
                           "{a.txt} --> Ok\n{fifo} --> " + kFifoError + "\n",
                           255,
                           false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
// Other processes holding the files.

// The report line's error for a file of the folder that another process holds.
std::string HeldBy(const std::string& fullPath) {
  return "EFOpenError: Cannot open file \"" + fullPath +
         "\". The file is being used by another process\n";
}

TEST_F(CheckerProcess, ListLockedByAWriterFailsAtOnce) {
  WriteList(Expand("{a.txt}={a.txt#}\r\n"));
  const OfdLock lock(List(), OfdLock::kExclusive);
  const RunResult result = Run();
  EXPECT_EQ(result.out, HeldBy(List()));
  EXPECT_EQ(result.exitCode, 255);
}

TEST_F(CheckerProcess, ListedFileLockedByAWriterEndsTheEntryLine) {
  WriteList(Expand("{a.txt}={a.txt#}\r\n{b.txt}={b.txt#}\r\n{c.bin}={c.bin#}\r\n"));
  const OfdLock lock(At("b.txt"), OfdLock::kExclusive);
  const RunResult result = Run();
  EXPECT_EQ(result.out, Expand("{a.txt} --> Ok\n{b.txt} --> ") + HeldBy(At("b.txt")));
  EXPECT_EQ(result.exitCode, 255);
}

TEST_F(CheckerProcess, OtherReadersDoNotDisturb) {
  WriteList(Expand("{a.txt}={a.txt#}\r\n{b.txt}={b.txt#}\r\n"));
  const OfdLock listLock(List(), OfdLock::kShared);
  const OfdLock fileLock(At("a.txt"), OfdLock::kShared);
  const RunResult result = Run();
  EXPECT_EQ(result.out, Expand("{a.txt} --> Ok\n{b.txt} --> Ok\n"));
  EXPECT_EQ(result.exitCode, 0);
}

// A lock that cannot be taken because the file system keeps none: the run goes on (the
// digest's own check that nobody wrote still holds). Any other failure of the lock call is
// an error, never a silent run without the lock.
TEST_F(CheckerProcess, LockFailuresOtherThanNoLocksAreErrors) {
  WriteList(Expand("{a.txt}={a.txt#}\r\n"));
  RunResult result = RunWithFault("TRESSIK_FAULT_LOCK", ENOLCK);
  EXPECT_EQ(result.out, Expand("{a.txt} --> Ok\n"));
  EXPECT_EQ(result.exitCode, 0);
  result = RunWithFault("TRESSIK_FAULT_LOCK", EOPNOTSUPP);
  EXPECT_EQ(result.out, Expand("{a.txt} --> Ok\n"));
  EXPECT_EQ(result.exitCode, 0);
  result = RunWithFault("TRESSIK_FAULT_LOCK", EIO);
  EXPECT_EQ(result.out, Expand("EFOpenError: Cannot open file \"{TressikAdm.ini}\". "
                               "Input/output error\n"));
  EXPECT_EQ(result.exitCode, 255);
}

// ---------------------------------------------------------------------------------------
// Standard output that cannot take the text: never a clean exit, and the last-resort
// report on standard error says why.

struct OutputFailureCase {
  const char* name;
  StdoutMode mode;
  std::vector<std::string> args;
  std::string err;
  int exitCode;
};

void PrintTo(const OutputFailureCase& c, std::ostream* os) {
  *os << c.name;
}

class CheckerOutputFailure : public CheckerProcess,
                             public ::testing::WithParamInterface<OutputFailureCase> {};

TEST_P(CheckerOutputFailure, ExitCodeAndLastResortReport) {
  WriteList(Expand("{a.txt}={a.txt#}\r\n{b.txt}={b.txt#}\r\n"));
  const RunResult result = RunWithStdout(GetParam().mode, GetParam().args);
  EXPECT_EQ(result.err, GetParam().err);
  EXPECT_EQ(result.exitCode, GetParam().exitCode);
  EXPECT_EQ(result.termSignal, 0);
}

const std::string kLastResort = "Tressik: EInOutError: Cannot write to standard output. ";

INSTANTIATE_TEST_SUITE_P(
    Table, CheckerOutputFailure,
    ::testing::Values(
        OutputFailureCase{
            "Closed", StdoutMode::kClosed, {}, kLastResort + "Bad file descriptor\n", 1},
        OutputFailureCase{
            "Full", StdoutMode::kDevFull, {}, kLastResort + "No space left on device\n", 1},
        OutputFailureCase{
            "BrokenPipe", StdoutMode::kBrokenPipe, {}, kLastResort + "Broken pipe\n", 1},
        // Nothing to write, nothing lost.
        OutputFailureCase{"ClosedQuiet", StdoutMode::kClosed, {"-off"}, "", 0},
        OutputFailureCase{"FullQuiet", StdoutMode::kDevFull, {"/off"}, "", 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CheckerProcess, MissingListMessageLostIsAnError) {
  // The message is written even when quiet; when it cannot be, the run ends like every
  // other run whose output was lost: the reason on standard error, exit code 1.
  const std::pair<StdoutMode, const char*> rows[] = {
      {StdoutMode::kClosed, "Bad file descriptor"},
      {StdoutMode::kDevFull, "No space left on device"},
      {StdoutMode::kBrokenPipe, "Broken pipe"}};
  for (const auto& [mode, reason] : rows) {
    for (const auto& args : std::vector<std::vector<std::string>>{{}, {"-off"}}) {
      const RunResult result = RunWithStdout(mode, args);
      EXPECT_EQ(result.err, kLastResort + reason + "\n") << reason;
      EXPECT_EQ(result.exitCode, 1) << reason;
    }
  }
}

TEST_F(CheckerProcess, MismatchLostOnAFullOutputStillFails) {
  WriteList(Expand("{a.txt}=0\r\n"));
  const RunResult result = RunWithStdout(StdoutMode::kDevFull);
  EXPECT_EQ(result.err, kLastResort + "No space left on device\n");
  EXPECT_EQ(result.exitCode, 1);
}

// Output that cannot be written is no entry's problem: with the complete report too it
// ends the run.
TEST_F(CheckerProcess, CompleteReportEndsWhenTheOutputIsLost) {
  WriteList(Expand("{a.txt}=0\r\n{b.txt}={b.txt#}\r\n"));
  const std::pair<StdoutMode, const char*> rows[] = {
      {StdoutMode::kDevFull, "No space left on device"}, {StdoutMode::kBrokenPipe, "Broken pipe"}};
  for (const auto& [mode, reason] : rows) {
    const RunResult result = RunWithStdout(mode, {"-all"});
    EXPECT_EQ(result.err, kLastResort + reason + "\n");
    EXPECT_EQ(result.exitCode, 1);
  }
}

// ---------------------------------------------------------------------------------------
// Relative paths are taken from the current folder; messages name the full path.

TEST_F(CheckerProcess, RelativePathsFollowTheCurrentFolder) {
  MakeDataFile();
  WriteList(Expand("data/a.txt={data/a.txt#}\r\n./data/../data//a.txt={data/a.txt#}\r\n"));

  RunResult result = RunIn(Dir());
  EXPECT_EQ(result.out, "data/a.txt --> Ok\n./data/../data//a.txt --> Ok\n");
  EXPECT_EQ(result.exitCode, 0);

  result = RunIn(At("sub"));
  EXPECT_EQ(result.out, "data/a.txt --> File not found\n");
  EXPECT_EQ(result.exitCode, 2);
}

TEST_F(CheckerProcess, ErrorForARelativePathNamesTheFullPath) {
  MakeDataFile();
  WriteList(Expand("./data/../data//a.txt={data/a.txt#}\r\n"));
  const OfdLock lock(At("data/a.txt"), OfdLock::kExclusive);
  const RunResult result = RunIn(Dir());
  // "." and repeated "/" folded, ".." kept.
  EXPECT_EQ(result.out, "./data/../data//a.txt --> " + HeldBy(At("data/../data/a.txt")));
  EXPECT_EQ(result.exitCode, 255);
}

// ".." after a link leads to the link target's parent: the message names the path the
// system opened, never the other file a lexical fold would name (here the folder's own
// a.txt).
TEST_F(CheckerProcess, ErrorBehindALinkNamesThePathAsOpened) {
  std::filesystem::create_directories(At("real/inner"));
  WriteBytes(At("real/a.txt"), "behind the link\n");
  std::filesystem::create_directory_symlink(At("real/inner"), At("hop"));
  WriteList(Expand("{hop}/../a.txt={real/a.txt#}\r\n"));
  const OfdLock lock(At("real/a.txt"), OfdLock::kExclusive);
  const RunResult result = Run();
  EXPECT_EQ(result.out, Expand("{hop}/../a.txt --> ") + HeldBy(At("hop/../a.txt")));
  EXPECT_EQ(result.exitCode, 255);
}

TEST_F(CheckerProcess, ListIsFoundFromAnyCurrentFolder) {
  WriteList(Expand("{a.txt}={a.txt#}\r\n"));
  const RunResult result = RunIn("/");
  EXPECT_EQ(result.out, Expand("{a.txt} --> Ok\n"));
  EXPECT_EQ(result.exitCode, 0);
}

// ---------------------------------------------------------------------------------------
// Names beyond ASCII, in lists of every encoding, under a UTF-8 and an 8-bit locale.

// The fixture's own encoders (BMP only), so that no code under test builds the fixture.
std::string Utf8(std::u16string_view text) {
  std::string bytes;
  for (const char16_t unit : text) {
    if (unit < 0x80) {
      bytes += static_cast<char>(unit);
    } else if (unit < 0x800) {
      bytes += static_cast<char>(0xC0 | (unit >> 6));
      bytes += static_cast<char>(0x80 | (unit & 0x3F));
    } else {
      bytes += static_cast<char>(0xE0 | (unit >> 12));
      bytes += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
      bytes += static_cast<char>(0x80 | (unit & 0x3F));
    }
  }
  return bytes;
}

// ISO-8859-1, with "?" for what it lacks, as the checker writes text it cannot convert.
std::string Latin1(std::u16string_view text) {
  std::string bytes;
  for (const char16_t unit : text) bytes += unit < 0x100 ? static_cast<char>(unit) : '?';
  return bytes;
}

bool Latin1Has(std::u16string_view text) {
  for (const char16_t unit : text) {
    if (unit >= 0x100) return false;
  }
  return true;
}

enum class ListForm { kUtf16LE, kUtf16BE, kUtf8Mark, kLocale };

struct NonAsciiCase {
  const char* name;
  const char* locale;
  ListForm form;
};

void PrintTo(const NonAsciiCase& c, std::ostream* os) {
  *os << c.name;
}

class CheckerNonAscii : public CheckerProcess, public ::testing::WithParamInterface<NonAsciiCase> {
 protected:
  bool Latin1Locale() const { return std::string(GetParam().locale) == kLatin1Locale; }
  // A name's bytes on disk and on the console in the case's locale (C counts as UTF-8).
  std::string LocaleBytes(std::u16string_view text) const {
    return Latin1Locale() ? Latin1(text) : Utf8(text);
  }
  std::string ListBytes(std::u16string_view text) const {
    switch (GetParam().form) {
      case ListForm::kUtf16LE:
        return "\xFF\xFE" + Utf16LE(text);
      case ListForm::kUtf16BE:
        return "\xFE\xFF" + Utf16BE(text);
      case ListForm::kUtf8Mark:
        return "\xEF\xBB\xBF" + Utf8(text);
      case ListForm::kLocale:
        return LocaleBytes(text);
    }
    return {};
  }
};

TEST_P(CheckerNonAscii, NamesConvertExactlyAndPrintInTheLocale) {
  if (!LocaleAvailable(GetParam().locale)) GTEST_SKIP() << LocaleMissing(GetParam().locale);
  const std::u16string dir(Dir().begin(), Dir().end());  // the temporary folder is ASCII
  std::vector<std::u16string> names{u"caf\u00E9 \u00FC.txt", u"\u03A9mega.txt"};
  // A list without a mark holds only what the locale's charset has.
  if (GetParam().form == ListForm::kLocale && Latin1Locale()) names.pop_back();

  std::u16string list;
  std::string expected;
  int exitCode = 0;
  for (const auto& name : names) {
    const std::string diskName =
        Latin1Has(name) || !Latin1Locale() ? LocaleBytes(name) : Utf8(name);
    WriteBytes(At(diskName), Utf8(name));
    const std::string digest = Md5sumOf(At(diskName));
    list += dir + u"/" + name + u"=" + std::u16string(digest.begin(), digest.end()) + u"\r\n";
    // A name the 8-bit charset cannot hold names no file there.
    const bool reachable = !Latin1Locale() || Latin1Has(name);
    expected +=
        LocaleBytes(dir + u"/" + name) + (reachable ? " --> Ok\n" : " --> File not found\n");
    if (!reachable) {
      exitCode = 2;
      break;
    }
  }
  WriteList(ListBytes(list));
  RunOptions options;
  options.env = {{"LC_ALL", GetParam().locale}};
  const RunResult result = Run({}, options);
  EXPECT_EQ(result.out, expected);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.exitCode, exitCode);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CheckerNonAscii,
    ::testing::Values(NonAsciiCase{"Utf8LocaleUtf16LE", kUtf8Locale, ListForm::kUtf16LE},
                      NonAsciiCase{"Utf8LocaleUtf16BE", kUtf8Locale, ListForm::kUtf16BE},
                      NonAsciiCase{"Utf8LocaleUtf8Mark", kUtf8Locale, ListForm::kUtf8Mark},
                      NonAsciiCase{"Utf8LocaleNoMark", kUtf8Locale, ListForm::kLocale},
                      NonAsciiCase{"CLocaleUtf16LE", "C", ListForm::kUtf16LE},
                      NonAsciiCase{"Latin1LocaleUtf16LE", kLatin1Locale, ListForm::kUtf16LE},
                      NonAsciiCase{"Latin1LocaleUtf16BE", kLatin1Locale, ListForm::kUtf16BE},
                      NonAsciiCase{"Latin1LocaleUtf8Mark", kLatin1Locale, ListForm::kUtf8Mark},
                      NonAsciiCase{"Latin1LocaleNoMark", kLatin1Locale, ListForm::kLocale}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
// A name is bytes: bytes the locale's charset cannot decode still name exactly their file,
// never the file whose name holds the bytes of U+FFFD; printed, they show as "?".

TEST_F(CheckerProcess, UndecodableBytesNameExactlyTheirFile) {
  const std::string replacement = "\xEF\xBF\xBD";  // U+FFFD in UTF-8
  WriteBytes(At("x\xFF.txt"), "the listed file\n");
  WriteBytes(At("x" + replacement + ".txt"), "another file\n");
  WriteBytes(At("y" + replacement + ".txt"), "another file\n");
  struct Row {
    std::string list;
    std::string out;
    int exitCode;
  };
  const Row rows[] = {
      {At("x\xFF.txt") + "=" + Md5sumOf(At("x\xFF.txt")) + "\r\n", At("x?.txt") + " --> Ok\n", 0},
      // Its digest is that of the U+FFFD file, which must not stand in for it.
      {At("x\xFF.txt") + "=" + Md5sumOf(At("x" + replacement + ".txt")) + "\r\n",
       At("x?.txt") + " --> Has sum mismatch\n", 1},
      {At("y\xFF.txt") + "=" + Md5sumOf(At("y" + replacement + ".txt")) + "\r\n",
       At("y?.txt") + " --> File not found\n", 2},
  };
  for (const Row& row : rows) {
    WriteList(row.list);
    const RunResult result = Run();
    EXPECT_EQ(result.out, row.out);
    EXPECT_EQ(result.exitCode, row.exitCode);
  }
}

TEST_F(CheckerProcess, ProgramInAFolderWithUndecodableBytesFindsItsList) {
  std::filesystem::create_directory(At("tools\xFF"));
  CopyExecutable(TRESSIK_EXE, At("tools\xFF/Tressik"));
  WriteBytes(At("tools\xFF/TressikAdm.ini"), Expand("{a.txt}={a.txt#}\r\n"));
  const RunResult result = RunAt(At("tools\xFF/Tressik"));
  EXPECT_EQ(result.out, Expand("{a.txt} --> Ok\n"));
  EXPECT_EQ(result.exitCode, 0);
}

// ---------------------------------------------------------------------------------------
// Running out of memory.

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TRESSIK_SHADOW_MEMORY 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TRESSIK_SHADOW_MEMORY 1
#endif
#endif

TEST_F(CheckerProcess, OutOfMemoryIsReported) {
#ifdef TRESSIK_SHADOW_MEMORY
  GTEST_SKIP() << "the sanitizer reserves more address space than the limit allows";
#endif
  // A sparse list far larger than the address space the child may use: its load fails.
  WriteList("");
  std::filesystem::resize_file(List(), 2ull << 30);
  RunOptions options;
  options.addressSpaceLimit = 512ull << 20;
  const RunResult result = Run({}, options);
  EXPECT_EQ(result.out, "EOutOfMemory: Out of memory\n");
  EXPECT_EQ(result.exitCode, 255);
}

}  // namespace
}  // namespace tressik::test
