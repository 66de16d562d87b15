// The POSIX seam against real files: existence tests, full paths, locks as sharing
// modes, the atomic save and the last-write time.

#include "Platform.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Utf8.h"

namespace fs = std::filesystem;
using namespace tressik;
using namespace tressik::platform;

namespace {

class PlatformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitProcess();
    char pattern[] = "/tmp/tressik-platform-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    FDir = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::permissions(FDir, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(FDir, ignored);
  }
  std::string Path(const std::string& name) const { return FDir + "/" + name; }
  std::u16string U(const std::string& name) const { return DecodeUtf8Lenient(Path(name)); }
  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(Path(name), std::ios::binary) << bytes;
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }

  std::string FDir;
};

// An open file description of our own with a whole-file lock: to the code under test it
// is another process holding the file.
class HeldLock {
 public:
  HeldLock(const std::string& path, short type) {
    FFd = open(path.c_str(), type == F_RDLCK ? O_RDONLY : O_RDWR);
    struct flock region {};
    region.l_type = type;
    region.l_whence = SEEK_SET;
    FLocked = FFd >= 0 && fcntl(FFd, F_OFD_SETLK, &region) == 0;
  }
  ~HeldLock() {
    if (FFd >= 0) close(FFd);
  }
  bool Locked() const { return FLocked; }

 private:
  int FFd = -1;
  bool FLocked = false;
};

TEST(FullPathTest, FoldsLexically) {
  const struct {
    const char16_t* input;
    const char16_t* expected;
  } cases[] = {
      {u"/a/b/c", u"/a/b/c"},
      {u"/a//b/./c/", u"/a/b/c"},
      {u"/a/b/../c", u"/a/c"},
      {u"/../..", u"/"},
      {u"/", u"/"},
      {u"/a/./../b:c", u"/b:c"},
  };
  for (const auto& c : cases) {
    std::u16string full;
    ASSERT_EQ(GetFullPath(c.input, full), kOk);
    EXPECT_EQ(full, c.expected) << EncodeUtf8(c.input);
  }
}

TEST_F(PlatformTest, RelativePathJoinsTheCurrentFolder) {
  const fs::path before = fs::current_path();
  fs::current_path(FDir);
  std::u16string full;
  EXPECT_EQ(GetFullPath(u"x/../y.txt", full), kOk);
  fs::current_path(before);
  EXPECT_EQ(full, U("y.txt"));
}

TEST_F(PlatformTest, FileExistsTable) {
  Write("file", "x");
  fs::create_directory(Path("dir"));
  fs::create_symlink(Path("file"), Path("link-file"));
  fs::create_symlink(Path("dir"), Path("link-dir"));
  fs::create_symlink(Path("gone"), Path("link-dangling"));
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
  const struct {
    std::string name;
    bool file;
    bool folder;
  } cases[] = {
      {"file", true, false},           {"dir", false, true},
      {"link-file", true, false},      {"link-dir", false, true},
      {"link-dangling", false, false}, {"missing", false, false},
      {"file/below", false, false},    {"fifo", true, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FileExists(U(c.name)), c.file) << c.name;
    EXPECT_EQ(DirectoryExists(U(c.name)), c.folder) << c.name;
  }
  EXPECT_FALSE(FileExists(u""));
  EXPECT_FALSE(DirectoryExists(u""));
}

TEST_F(PlatformTest, OpenReadRefusesWhatIsNoRegularFile) {
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
  fs::create_directory(Path("dir"));
  File file;
  EXPECT_EQ(file.OpenRead(U("fifo")), kNotRegularFile);  // and does not wait for a writer
  EXPECT_EQ(file.OpenRead(u"/dev/zero"), kNotRegularFile);
  EXPECT_EQ(file.OpenRead(U("dir")), EISDIR);
  EXPECT_TRUE(IsNotFound(file.OpenRead(U("missing"))));
  EXPECT_FALSE(file.IsOpen());
}

// The existence test folded into the open must say what FileExists says, and whenever the
// test passes, give what OpenRead gives.
TEST_F(PlatformTest, OpenReadIfExistsAgreesWithFileExistsAndOpenRead) {
  Write("file", "abc");
  Write("locked", "abc");
  fs::create_directory(Path("dir"));
  fs::create_symlink(Path("file"), Path("link-file"));
  fs::create_symlink(Path("dir"), Path("link-dir"));
  fs::create_symlink(Path("gone"), Path("link-dangling"));
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
  HeldLock writer(Path("locked"), F_WRLCK);
  ASSERT_TRUE(writer.Locked());
  const struct {
    std::u16string path;
    bool exists;
    OsError opened;  // when it exists
  } cases[] = {
      {U("file"), true, kOk},
      {U("link-file"), true, kOk},
      {U("fifo"), true, kNotRegularFile},
      {u"/dev/zero", true, kNotRegularFile},
      {U("locked"), true, kSharingViolation},
      {U("dir"), false, kOk},
      {U("link-dir"), false, kOk},
      {U("link-dangling"), false, kOk},
      {U("missing"), false, kOk},
      {U("file/below"), false, kOk},
      {u"", false, kOk},
  };
  for (const auto& c : cases) {
    const std::string name = EncodeUtf8(c.path);
    bool exists = !c.exists;
    File file;
    const OsError opened = file.OpenReadIfExists(c.path, exists);
    EXPECT_EQ(exists, c.exists) << name;
    EXPECT_EQ(exists, FileExists(c.path)) << name;
    if (!exists) {
      EXPECT_FALSE(file.IsOpen()) << name;
      continue;
    }
    EXPECT_EQ(opened, c.opened) << name;
    File plain;
    EXPECT_EQ(opened, plain.OpenRead(c.path)) << name;
    EXPECT_EQ(file.IsOpen(), opened == kOk) << name;
    if (opened == kOk) {
      EXPECT_EQ(file.OpenStamp().size, 3) << name;
    }
  }
}

TEST_F(PlatformTest, ReadersShareButAWriterLockIsASharingViolation) {
  Write("file", "content");
  {
    HeldLock reader(Path("file"), F_RDLCK);
    ASSERT_TRUE(reader.Locked());
    File file;
    EXPECT_EQ(file.OpenRead(U("file")), kOk);
    char buffer[16];
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 7);
  }
  HeldLock writer(Path("file"), F_WRLCK);
  ASSERT_TRUE(writer.Locked());
  File file;
  EXPECT_EQ(file.OpenRead(U("file")), kSharingViolation);
  EXPECT_EQ(ErrorText(kSharingViolation), u"The file is being used by another process");
}

TEST_F(PlatformTest, StampSeesSizeAndTime) {
  Write("file", "abc");
  File file;
  ASSERT_EQ(file.OpenRead(U("file")), kOk);
  FileStamp before;
  ASSERT_EQ(file.Stamp(before), kOk);
  EXPECT_EQ(before.size, 3);
  std::ofstream(Path("file"), std::ios::binary | std::ios::app) << "d";
  FileStamp after;
  ASSERT_EQ(file.Stamp(after), kOk);
  EXPECT_NE(before, after);
}

TEST(ErrorTextTest, HasNoTrailingFullStopOrBlank) {
  for (int error : {ENOENT, EACCES, ENOSPC, EISDIR}) {
    const std::u16string text = ErrorText(error);
    ASSERT_FALSE(text.empty());
    EXPECT_NE(text.back(), u'.');
    EXPECT_NE(text.back(), u' ');
  }
  EXPECT_EQ(ErrorText(ENOENT), u"No such file or directory");
}

// --- The atomic save ---

TEST_F(PlatformTest, SaveCreatesAndReplacesKeepingPermissions) {
  EXPECT_EQ(SaveFileAtomically(U("list.ini"), "one").failedAt, SaveStage::kNone);
  EXPECT_EQ(Read("list.ini"), "one");
  ASSERT_EQ(chmod(Path("list.ini").c_str(), 0640), 0);
  EXPECT_EQ(SaveFileAtomically(U("list.ini"), "two").failedAt, SaveStage::kNone);
  EXPECT_EQ(Read("list.ini"), "two");
  struct stat info;
  ASSERT_EQ(stat(Path("list.ini").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(std::distance(fs::directory_iterator(FDir), fs::directory_iterator()), 1)
      << "no temporary file may be left behind";
}

TEST_F(PlatformTest, SaveThroughALinkKeepsTheLink) {
  Write("real.ini", "old");
  fs::create_symlink(Path("real.ini"), Path("list.ini"));
  EXPECT_EQ(SaveFileAtomically(U("list.ini"), "new").failedAt, SaveStage::kNone);
  EXPECT_TRUE(fs::is_symlink(Path("list.ini")));
  EXPECT_EQ(Read("real.ini"), "new");
}

TEST_F(PlatformTest, SaveFailuresLeaveTheOldFileWhole) {
  Write("list.ini", "old content");
  fs::create_directory(Path("dir"));
  {
    ASSERT_EQ(chmod(Path("list.ini").c_str(), 0444), 0);
    const SaveResult result = SaveFileAtomically(U("list.ini"), "new");
    EXPECT_EQ(result.failedAt, SaveStage::kCreate);
    EXPECT_EQ(result.error, EACCES);
    ASSERT_EQ(chmod(Path("list.ini").c_str(), 0644), 0);
  }
  {
    HeldLock checker(Path("list.ini"), F_RDLCK);
    ASSERT_TRUE(checker.Locked());
    const SaveResult result = SaveFileAtomically(U("list.ini"), "new");
    EXPECT_EQ(result.failedAt, SaveStage::kCreate);
    EXPECT_EQ(result.error, kSharingViolation);
  }
  EXPECT_EQ(SaveFileAtomically(U("dir"), "new").failedAt, SaveStage::kCreate);
  EXPECT_EQ(SaveFileAtomically(U("missing/list.ini"), "new").failedAt, SaveStage::kCreate);
  EXPECT_EQ(Read("list.ini"), "old content");
  EXPECT_EQ(std::distance(fs::directory_iterator(FDir), fs::directory_iterator()), 2);
}

TEST_F(PlatformTest, SaveOnAFullDiskIsAWriteFailureAndLosesNothing) {
  Write("list.ini", "old content");
  // A file-size limit stands in for the full disk; the child keeps it to itself.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    InitProcess();
    struct rlimit limit {
      4, 4
    };
    setrlimit(RLIMIT_FSIZE, &limit);
    const SaveResult result = SaveFileAtomically(U("list.ini"), std::string(100, 'n'));
    _exit(result.failedAt == SaveStage::kWrite && IsNoSpace(result.error) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(Read("list.ini"), "old content");
  EXPECT_EQ(std::distance(fs::directory_iterator(FDir), fs::directory_iterator()), 1);
}

// --- The last-write time ---

struct timespec ModifiedAt(const std::string& path) {
  struct stat info {};
  stat(path.c_str(), &info);
  return info.st_mtim;
}

TEST_F(PlatformTest, SetLastWriteTimeChangesOnlyTheModificationTime) {
  Write("file", "abc");
  struct timespec old[2] = {{1000, 123456789}, {2000, 987654321}};
  ASSERT_EQ(utimensat(AT_FDCWD, Path("file").c_str(), old, 0), 0);
  SetLastWriteTime(U("file"), 1700000000123);
  struct stat info;
  ASSERT_EQ(stat(Path("file").c_str(), &info), 0);
  EXPECT_EQ(info.st_mtim.tv_sec, 1700000000);
  EXPECT_EQ(info.st_mtim.tv_nsec, 123000000);
  EXPECT_EQ(info.st_atim.tv_sec, 1000);
  EXPECT_EQ(info.st_atim.tv_nsec, 123456789);
  EXPECT_EQ(Read("file"), "abc");
}

TEST_F(PlatformTest, SetLastWriteTimePassesOverWhatItMayNotWrite) {
  Write("readonly", "x");
  Write("held", "x");
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
  ASSERT_EQ(chmod(Path("readonly").c_str(), 0444), 0);
  const auto before = ModifiedAt(Path("readonly"));
  HeldLock reader(Path("held"), F_RDLCK);
  ASSERT_TRUE(reader.Locked());
  const auto heldBefore = ModifiedAt(Path("held"));
  SetLastWriteTime(U("readonly"), 1700000000000);
  SetLastWriteTime(U("held"), 1700000000000);
  SetLastWriteTime(U("fifo"), 1700000000000);  // must not block
  SetLastWriteTime(U("missing"), 1700000000000);
  EXPECT_EQ(ModifiedAt(Path("readonly")).tv_sec, before.tv_sec);
  EXPECT_EQ(ModifiedAt(Path("held")).tv_sec, heldBefore.tv_sec);
  EXPECT_FALSE(fs::exists(Path("missing")));
}

TEST(ClockTest, MillisecondsAgreeWithTheSystemClock) {
  const int64_t ours = CurrentTimeMillis();
  const int64_t theirs = static_cast<int64_t>(time(nullptr)) * 1000;
  EXPECT_LE(std::llabs(ours - theirs), 2000);
}

// --- Charsets ---

// Switches the process to a locale the way a user would, through LC_ALL, and back.
class LocaleScope {
 public:
  explicit LocaleScope(const char* name) {
    const char* old = getenv("LC_ALL");
    FHadOld = old != nullptr;
    if (FHadOld) FOld = old;
    setenv("LC_ALL", name, 1);
    FInstalled = setlocale(LC_ALL, name) != nullptr;
    InitProcess();
  }
  ~LocaleScope() {
    if (FHadOld) {
      setenv("LC_ALL", FOld.c_str(), 1);
    } else {
      unsetenv("LC_ALL");
    }
    InitProcess();
  }
  bool Installed() const { return FInstalled; }

 private:
  bool FHadOld = false;
  bool FInstalled = false;
  std::string FOld;
};

TEST(CharsetTest, CLocaleCountsAsUtf8) {
  LocaleScope locale("C");
  EXPECT_TRUE(LocaleIsUtf8());
  EXPECT_EQ(DecodeLocale("\xC3\xA9"), u"\u00E9");
  EXPECT_EQ(DecodeLocale("a\xFF"), u"a\uFFFD");
  EXPECT_EQ(EncodeLocale(u"\u00E9"), "\xC3\xA9");
  EXPECT_EQ(EncodeFileName(u"\u4E2D"), "\xE4\xB8\xAD");
  EXPECT_FALSE(EncodeFileName(std::u16string(1, u'\xD800')).has_value());
}

TEST(CharsetTest, Latin1LocaleConvertsThroughItsCharset) {
  LocaleScope locale("en_US.ISO-8859-1");
  if (!locale.Installed()) GTEST_SKIP() << "en_US.ISO-8859-1 is not installed (localedef)";
  EXPECT_FALSE(LocaleIsUtf8());
  EXPECT_EQ(DecodeLocale("caf\xE9"), u"caf\u00E9");
  EXPECT_EQ(EncodeLocale(u"caf\u00E9 \u4E2D"), "caf\xE9 ?");
  EXPECT_EQ(EncodeLocale(u"\U0001F600!"), "?!");
  EXPECT_EQ(EncodeFileName(u"\u00E9"), "\xE9");
  EXPECT_FALSE(EncodeFileName(u"\u4E2D").has_value());
}

TEST(CharsetTest, NulNamesNoFile) {
  EXPECT_FALSE(EncodeFileName(std::u16string(u"a\0b", 3)));
}

}  // namespace
