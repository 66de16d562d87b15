// The POSIX seam against real files: existence tests, full paths, locks as sharing
// modes, the atomic save and the last-write time.

#include "Platform.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "Utf8.h"

namespace fs = std::filesystem;
using namespace tressik;
using namespace tressik::platform;
using test::OfdLock;

namespace {

class PlatformTest : public ::testing::Test {
 protected:
  void SetUp() override { InitProcess(); }
  std::string Path(const std::string& name) const { return FDir / name; }
  std::u16string U(const std::string& name) const { return DecodeUtf8Lenient(Path(name)); }
  void Write(const std::string& name, const std::string& bytes) const {
    test::WriteBytes(Path(name), bytes);
  }
  std::string Read(const std::string& name) const { return test::ReadBytes(Path(name)); }
  // Which file the name leads to now, as a digest of it would have kept it.
  FileId IdOf(const std::string& name) const {
    FileIdentity identity;
    if (GetFileIdentity(U(name), identity) != kOk) return {};
    return identity.stamp.id;
  }
  // An entry of each kind the existence tests tell apart: "file" (three bytes), "dir", a
  // link to each ("link-file", "link-dir"), "link-dangling" and the FIFO "fifo".
  void MakeOneOfEachKind() const {
    Write("file", "abc");
    fs::create_directory(Path("dir"));
    fs::create_symlink(Path("file"), Path("link-file"));
    fs::create_symlink(Path("dir"), Path("link-dir"));
    fs::create_symlink(Path("gone"), Path("link-dangling"));
    ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
  }
  // Entries in the folder, to show that no temporary file was left behind.
  long Entries() const {
    return std::distance(fs::directory_iterator(FDir.Path()), fs::directory_iterator());
  }

  test::TempDir FDir;
};

// A name begins after the last "/" (a "\" is part of it), its extension at its last ".";
// a "." in a folder's name is none.
TEST(PathSplitTest, NameAndExtensionStartInTheLastName) {
  constexpr std::size_t kNone = std::u16string_view::npos;
  const struct {
    const char16_t* path;
    std::size_t nameStart;
    std::size_t extensionStart;
  } rows[] = {
      {u"/a/b.txt", 3, 4}, {u"/a/b.tar.gz", 3, 8}, {u"/a.d/b", 5, kNone}, {u"/a.d/", 5, kNone},
      {u"b", 0, kNone},    {u".hidden", 0, 0},     {u"a\\b.c", 0, 3},     {u"", 0, kNone},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(EncodeUtf8(row.path));
    EXPECT_EQ(NameStart(row.path), row.nameStart);
    EXPECT_EQ(ExtensionStart(row.path), row.extensionStart);
  }
}

// "." and repeated "/" fold away; ".." stays, since after a link it leads to the link
// target's parent, not to the folder a lexical fold would name.
TEST(FullPathTest, FoldsDotsAndSlashesButKeepsDotDot) {
  const struct {
    const char16_t* input;
    const char16_t* expected;
  } cases[] = {
      {u"/a/b/c", u"/a/b/c"},
      {u"/a//b/./c/", u"/a/b/c"},
      {u"/a/b/../c", u"/a/b/../c"},
      {u"/../..", u"/../.."},
      {u"/", u"/"},
      {u"/a/./../b:c", u"/a/../b:c"},
  };
  for (const auto& c : cases) {
    std::u16string full;
    ASSERT_EQ(GetFullPath(c.input, full), kOk);
    EXPECT_EQ(full, c.expected) << EncodeUtf8(c.input);
  }
}

// The seam takes the arguments from the process itself, not from main(): they are what the
// kernel recorded for this process (its own name left out), read here through /proc.
TEST(ProgramArgumentsTest, AreTheProcesssOwnArgumentsAfterItsName) {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  if (!in) GTEST_SKIP() << "no /proc to read the process's arguments from";
  std::vector<std::u16string> expected;
  std::string word;
  std::getline(in, word, '\0');  // the program's own name
  // GoogleTest takes its own flags out of the argument vector it was given, which is the
  // one the seam reads; everything else stays.
  while (std::getline(in, word, '\0')) {
    if (!word.starts_with("--gtest_")) expected.push_back(DecodeFileName(word));
  }
  EXPECT_EQ(ProgramArguments(), expected);
}

TEST_F(PlatformTest, RelativePathJoinsTheCurrentFolder) {
  const test::ScopedCurrentDir here(FDir.Path());
  std::u16string full;
  EXPECT_EQ(GetFullPath(u"x/../y.txt", full), kOk);
  // The folder as the OS names it: the temporary folder's own path may hold a link.
  EXPECT_EQ(full, DecodeUtf8Lenient(test::CurrentDir() + "/x/../y.txt"));
}

TEST_F(PlatformTest, FileExistsTable) {
  ASSERT_NO_FATAL_FAILURE(MakeOneOfEachKind());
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

// The size comes from the test's own look at the entry, and only for a regular file
// (through links too); the byte counts are the ones written here.
TEST_F(PlatformTest, FileExistsTellsTheSizeOfARegularFileOnly) {
  Write("empty", "");
  Write("kib", std::string(1024, 'k'));
  Write("piece-and-one", std::string(128 * 1024 + 1, 'p'));
  fs::create_directory(Path("dir"));
  fs::create_symlink(Path("kib"), Path("link-kib"));
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
  const struct {
    std::string name;
    bool file;
    std::optional<int64_t> size;
  } cases[] = {
      {"empty", true, 0},
      {"kib", true, 1024},
      {"piece-and-one", true, 128 * 1024 + 1},
      {"link-kib", true, 1024},
      {"fifo", true, std::nullopt},
      {"dir", false, std::nullopt},
      {"missing", false, std::nullopt},
      {"", false, std::nullopt},
  };
  for (const auto& c : cases) {
    std::optional<int64_t> size = 7;  // whatever it held before is replaced
    EXPECT_EQ(FileExists(c.name.empty() ? u"" : U(c.name), size), c.file) << c.name;
    EXPECT_EQ(size, c.size) << c.name;
  }
}

// A folder that may be listed but not searched: the attributes of its entries cannot be
// read, so the existence tests fall back on the folder's listing, and a folder whose
// attributes are denied counts as there. Root reads any attributes: as root the row runs
// as an ordinary account.
TEST_F(PlatformTest, DeniedAttributesFallBackOnTheFolderListing) {
  if (test::RunningAsRoot()) {
    test::ExpectPassesAsUnprivilegedUser();
    return;
  }
  fs::create_directory(Path("listed"));
  Write("listed/file", "x");
  fs::create_directory(Path("listed/dir"));
  ASSERT_EQ(mkfifo(Path("listed/fifo").c_str(), 0600), 0);
  ASSERT_EQ(chmod(Path("listed").c_str(), 0644), 0);  // read, no search
  struct stat info;
  ASSERT_NE(stat(Path("listed/file").c_str(), &info), 0) << "the folder is still searchable";
  const struct {
    std::string name;
    bool file;
  } cases[] = {{"listed/file", true},
               {"listed/fifo", true},
               {"listed/dir", false},
               {"listed/missing", false}};
  for (const auto& c : cases) EXPECT_EQ(FileExists(U(c.name)), c.file) << c.name;
  EXPECT_TRUE(DirectoryExists(U("listed/dir")));
  ASSERT_EQ(chmod(Path("listed").c_str(), 0755), 0);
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

// Each case of a table twice: opened plainly, then through a folder held.
template <typename Case, std::size_t N>
std::vector<std::pair<Case, bool>> Cases(const Case (&cases)[N]) {
  std::vector<std::pair<Case, bool>> both;
  for (const bool held : {false, true}) {
    for (const Case& c : cases) both.emplace_back(c, held);
  }
  return both;
}

// The existence test folded into the open must say what FileExists says, and whenever the
// test passes, give what OpenRead gives.
TEST_F(PlatformTest, OpenReadWithTheExistenceTestAgreesWithFileExistsAndOpenRead) {
  ASSERT_NO_FATAL_FAILURE(MakeOneOfEachKind());
  Write("locked", "abc");
  const OfdLock writer(Path("locked"), OfdLock::kExclusive);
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
  // Each case also through one folder held for all of them: the hold changes no outcome.
  HeldFolder folder;
  for (const auto& [c, held] : Cases(cases)) {
    const std::string name = EncodeUtf8(c.path) + (held ? " (folder held)" : "");
    bool exists = !c.exists;
    File file;
    const OsError opened = file.OpenRead(c.path, &exists, held ? &folder : nullptr);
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

// A folder held for its files' opens: swapped afterwards for a link elsewhere (one atomic
// exchange, as a user who may write the parent folder can make), the opens that follow
// stay in the folder held, and what the link leads to (a FIFO among it) is never reached.
// A name the folder held lacks is looked up along its path again, as a plain open does.
TEST_F(PlatformTest, AHeldFolderSwappedForALinkDoesNotRedirect) {
  fs::create_directory(Path("d"));
  fs::create_directory(Path("elsewhere"));
  Write("d/a", "a");
  Write("d/b", "old b");
  ASSERT_EQ(mkfifo(Path("elsewhere/b").c_str(), 0600), 0);
  Write("elsewhere/c", "new c");
  fs::create_symlink(Path("elsewhere"), Path("link"));
  HeldFolder folder;
  File file;
  ASSERT_EQ(file.OpenRead(U("d/a"), nullptr, &folder), kOk);
  ASSERT_EQ(renameat2(AT_FDCWD, Path("link").c_str(), AT_FDCWD, Path("d").c_str(), RENAME_EXCHANGE),
            0)
      << strerror(errno);
  ASSERT_EQ(file.OpenRead(U("d/b"), nullptr, &folder), kOk);
  char bytes[16];
  EXPECT_EQ(std::string(bytes, static_cast<std::size_t>(file.Read(bytes, sizeof bytes))), "old b");
  ASSERT_EQ(file.OpenRead(U("d/c"), nullptr, &folder), kOk);
  EXPECT_EQ(std::string(bytes, static_cast<std::size_t>(file.Read(bytes, sizeof bytes))), "new c");
  // Without the hold the path leads through the link now: to the FIFO, refused unopened.
  EXPECT_EQ(File().OpenRead(U("d/b")), kNotRegularFile);
}

// A folder that is itself a link is not held: every open follows the link as it is then.
TEST_F(PlatformTest, AFolderThatIsALinkIsLookedUpAlongItsPathEachTime) {
  fs::create_directory(Path("one"));
  fs::create_directory(Path("two"));
  Write("one/f", "one");
  Write("two/f", "two");
  fs::create_symlink(Path("one"), Path("link"));
  HeldFolder folder;
  File file;
  char bytes[8];
  ASSERT_EQ(file.OpenRead(U("link/f"), nullptr, &folder), kOk);
  EXPECT_EQ(std::string(bytes, static_cast<std::size_t>(file.Read(bytes, sizeof bytes))), "one");
  fs::remove(Path("link"));
  fs::create_symlink(Path("two"), Path("link"));
  ASSERT_EQ(file.OpenRead(U("link/f"), nullptr, &folder), kOk);
  EXPECT_EQ(std::string(bytes, static_cast<std::size_t>(file.Read(bytes, sizeof bytes))), "two");
}

TEST_F(PlatformTest, ReadersShareButAWriterLockIsASharingViolation) {
  Write("file", "content");
  {
    const OfdLock reader(Path("file"), OfdLock::kShared);
    File file;
    EXPECT_EQ(file.OpenRead(U("file")), kOk);
    char buffer[16];
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 7);
  }
  const OfdLock writer(Path("file"), OfdLock::kExclusive);
  File file;
  EXPECT_EQ(file.OpenRead(U("file")), kSharingViolation);
  EXPECT_EQ(ErrorText(kSharingViolation), u"The file is being used by another process");
}

// A read takes what memory holds first and waits for the disk only for the rest: it says
// so through the file's count, and still delivers every byte asked for in one call (a
// short read would pass for a file cut short by a writer).
TEST_F(PlatformTest, AReadThatWaitsForTheDiskIsCountedAndStillDeliversEverything) {
  constexpr off_t kHalf = 256 * 1024;
  const std::string bytes = test::PatternBytes(2 * kHalf, 3);
  Write("file", bytes);
  const auto readWhole = [&](int64_t& waited) {
    File file;
    std::string got(bytes.size(), '\0');
    EXPECT_EQ(file.OpenRead(U("file")), kOk);
    EXPECT_EQ(file.Read(got.data(), static_cast<int64_t>(got.size())),
              static_cast<int64_t>(got.size()));
    waited = static_cast<int64_t>(file.ReadsThatWaited());
    return got == bytes;
  };
  int64_t waited = -1;
  EXPECT_TRUE(readWhole(waited));
  EXPECT_EQ(waited, 0) << "just written, so in memory";
  if (!test::KeepOnlyStartInMemory(Path("file"), kHalf)) {
    GTEST_SKIP() << "this file system keeps its files in memory: no read ever waits";
  }
  EXPECT_TRUE(readWhole(waited)) << "first half in memory, second on the disk";
  EXPECT_EQ(waited, 1);
  ASSERT_TRUE(test::DropFromPageCache(Path("file")));
  EXPECT_TRUE(readWhole(waited)) << "all of it on the disk";
  EXPECT_EQ(waited, 1);
  EXPECT_TRUE(readWhole(waited));
  EXPECT_EQ(waited, 0) << "read once, so in memory again";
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

// What tells a window that another program changed its list: equal for two looks at an
// unchanged file, different after a change of size or time or of the file behind the name
// (a save by rename gives the name to another file, here of the same bytes and time), and
// nothing there for a missing file or a path through a file.
TEST_F(PlatformTest, FileIdentityChangesWithSizeTimeAndReplacement) {
  Write("list", "abc");
  const test::FileTimes kTimes{1000, 0, 1000, 0};
  test::SetFileTimes(Path("list"), kTimes);
  const auto identity = [&](const std::string& name) {
    FileIdentity found;
    EXPECT_EQ(GetFileIdentity(U(name), found), kOk) << name;
    return found;
  };
  const FileIdentity first = identity("list");
  ASSERT_TRUE(first.exists);
  EXPECT_EQ(first.stamp.size, 3);
  EXPECT_EQ(identity("list"), first);

  const std::vector<std::pair<const char*, std::function<void()>>> changes = {
      {"time",
       [&] {
         test::SetFileTimes(Path("list"), {1000, 0, 2000, 0});
       }},
      {"size", [&] { std::ofstream(Path("list"), std::ios::binary | std::ios::app) << "d"; }},
      {"replaced by rename, same bytes and time",
       [&] {
         Write("new", "abc");
         test::SetFileTimes(Path("new"), kTimes);
         fs::rename(Path("new"), Path("list"));
       }},
  };
  for (const auto& [what, change] : changes) {
    Write("list", "abc");
    test::SetFileTimes(Path("list"), kTimes);
    const FileIdentity before = identity("list");
    change();
    EXPECT_NE(identity("list"), before) << what;
  }

  for (const char* missing : {"none", "list/below"}) {
    FileIdentity found;
    found.exists = true;
    EXPECT_EQ(GetFileIdentity(U(missing), found), kOk) << missing;
    EXPECT_EQ(found, FileIdentity{}) << missing;
  }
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
  EXPECT_EQ(Entries(), 1) << "no temporary file may be left behind";
}

// A new list is its owner's alone whatever the umask lets through; an existing list keeps
// whatever bits it was given, wider ones too.
TEST_F(PlatformTest, SaveCreatesANewListForItsOwnerAloneAndKeepsAGivenMode) {
  struct NoUmask {
    mode_t saved = umask(0);
    ~NoUmask() { umask(saved); }
  } noUmask;
  const auto Mode = [this](const char* name) {
    struct stat info {};
    EXPECT_EQ(stat(Path(name).c_str(), &info), 0);
    return info.st_mode & 07777;
  };
  EXPECT_EQ(SaveFileAtomically(U("list.ini"), "one").failedAt, SaveStage::kNone);
  EXPECT_EQ(Mode("list.ini"), 0600u);
  for (const mode_t given : {0644u, 0666u, 0640u}) {
    SCOPED_TRACE(given);
    ASSERT_EQ(chmod(Path("list.ini").c_str(), given), 0);
    EXPECT_EQ(SaveFileAtomically(U("list.ini"), "two").failedAt, SaveStage::kNone);
    EXPECT_EQ(Mode("list.ini"), given);
  }
  // Through a dangling link, as the installed window's first save goes.
  fs::create_directory(Path("etc"));
  fs::create_symlink(Path("etc/real.ini"), Path("link.ini"));
  EXPECT_EQ(SaveFileAtomically(U("link.ini"), "new").failedAt, SaveStage::kNone);
  EXPECT_EQ(Mode("etc/real.ini"), 0600u);
}

TEST_F(PlatformTest, SaveThroughALinkKeepsTheLink) {
  Write("real.ini", "old");
  fs::create_symlink(Path("real.ini"), Path("list.ini"));
  EXPECT_EQ(SaveFileAtomically(U("list.ini"), "new").failedAt, SaveStage::kNone);
  EXPECT_TRUE(fs::is_symlink(Path("list.ini")));
  EXPECT_EQ(Read("real.ini"), "new");
}

// A list reached through links (an installed program's list lives elsewhere, under a
// link beside the program): the save writes the final target and every link stays a
// link, also when the target does not exist yet.
TEST_F(PlatformTest, SaveThroughLinksWritesTheFinalTarget) {
  const struct {
    const char* what;
    const char* linkTo;        // what "bin/list.ini" points to
    const char* middleLinkTo;  // when set, "etc/middle" is a second link pointing here
    const char* target;        // the file that must hold the new bytes
    const char* before;        // its content before the save, or nullptr when missing
  } cases[] = {
      {"absolute link to an existing file", "@/etc/real.ini", nullptr, "etc/real.ini", "old"},
      {"relative link to an existing file", "../etc/real.ini", nullptr, "etc/real.ini", "old"},
      {"relative link to a missing file", "../etc/real.ini", nullptr, "etc/real.ini", nullptr},
      {"absolute link to a missing file", "@/etc/real.ini", nullptr, "etc/real.ini", nullptr},
      {"chain of links to a missing file", "../etc/middle", "real.ini", "etc/real.ini", nullptr},
      {"chain of links to an existing file", "../etc/middle", "@/etc/real.ini", "etc/real.ini",
       "old"},
  };
  // "@" stands for the test's folder, so absolute links stay inside it.
  const auto Expand = [this](const std::string& text) {
    return text.starts_with("@") ? Path(text.substr(2)) : text;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(Path("bin"));
    fs::remove_all(Path("etc"));
    fs::create_directory(Path("bin"));
    fs::create_directory(Path("etc"));
    if (c.before) Write(c.target, c.before);
    fs::create_symlink(Expand(c.linkTo), Path("bin/list.ini"));
    if (c.middleLinkTo) fs::create_symlink(Expand(c.middleLinkTo), Path("etc/middle"));

    EXPECT_EQ(SaveFileAtomically(U("bin/list.ini"), "new").failedAt, SaveStage::kNone);

    EXPECT_EQ(Read(c.target), "new");
    EXPECT_TRUE(fs::is_symlink(Path("bin/list.ini")));
    EXPECT_EQ(Read("bin/list.ini"), "new");
    if (c.middleLinkTo) {
      EXPECT_TRUE(fs::is_symlink(Path("etc/middle")));
    }
    const auto count = [this](const char* folder) {
      return std::distance(fs::directory_iterator(Path(folder)), fs::directory_iterator());
    };
    EXPECT_EQ(count("bin"), 1) << "no temporary file beside the link";
    EXPECT_EQ(count("etc"), c.middleLinkTo ? 2 : 1) << "no temporary file beside the target";
  }
}

TEST_F(PlatformTest, SaveThroughALinkIntoAMissingFolderFailsAndKeepsTheLink) {
  fs::create_symlink("gone/real.ini", Path("list.ini"));
  const SaveResult result = SaveFileAtomically(U("list.ini"), "new");
  EXPECT_EQ(result.failedAt, SaveStage::kCreate);
  EXPECT_TRUE(IsNotFound(result.error));
  EXPECT_TRUE(fs::is_symlink(Path("list.ini")));
  EXPECT_EQ(Entries(), 1);
}

TEST_F(PlatformTest, SaveThroughALinkLoopFailsAndKeepsTheLinks) {
  fs::create_symlink(Path("other.ini"), Path("list.ini"));
  fs::create_symlink(Path("list.ini"), Path("other.ini"));
  EXPECT_EQ(SaveFileAtomically(U("list.ini"), "new").failedAt, SaveStage::kCreate);
  EXPECT_TRUE(fs::is_symlink(Path("list.ini")));
  EXPECT_TRUE(fs::is_symlink(Path("other.ini")));
  EXPECT_EQ(Entries(), 2);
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
    const OfdLock checker(Path("list.ini"), OfdLock::kShared);
    const SaveResult result = SaveFileAtomically(U("list.ini"), "new");
    EXPECT_EQ(result.failedAt, SaveStage::kCreate);
    EXPECT_EQ(result.error, kSharingViolation);
  }
  EXPECT_EQ(SaveFileAtomically(U("dir"), "new").failedAt, SaveStage::kCreate);
  EXPECT_EQ(SaveFileAtomically(U("missing/list.ini"), "new").failedAt, SaveStage::kCreate);
  EXPECT_EQ(Read("list.ini"), "old content");
  EXPECT_EQ(Entries(), 2);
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
    _exit(result.failedAt == SaveStage::kWrite && test::IsNoSpace(result.error) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(Read("list.ini"), "old content");
  EXPECT_EQ(Entries(), 1);
}

// --- The last-write time ---

TEST_F(PlatformTest, SetLastWriteTimeChangesOnlyTheModificationTime) {
  Write("file", "abc");
  test::SetFileTimes(Path("file"), {1000, 123456789, 2000, 987654321});
  SetLastWriteTime(U("file"), 1700000000123, IdOf("file"));
  const test::FileTimes times = test::GetFileTimes(Path("file"));
  EXPECT_EQ(times.mtimeSec, 1700000000);
  EXPECT_EQ(times.mtimeNsec, 123000000);
  EXPECT_EQ(times.atimeSec, 1000);
  EXPECT_EQ(times.atimeNsec, 123456789);
  EXPECT_EQ(Read("file"), "abc");
}

TEST_F(PlatformTest, SetLastWriteTimePassesOverWhatItMayNotWrite) {
  Write("readonly", "x");
  Write("held", "x");
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
  ASSERT_EQ(chmod(Path("readonly").c_str(), 0444), 0);
  const auto before = test::GetFileTimes(Path("readonly"));
  const OfdLock reader(Path("held"), OfdLock::kShared);
  const auto heldBefore = test::GetFileTimes(Path("held"));
  SetLastWriteTime(U("readonly"), 1700000000000, IdOf("readonly"));
  SetLastWriteTime(U("held"), 1700000000000, IdOf("held"));
  SetLastWriteTime(U("fifo"), 1700000000000, IdOf("fifo"));  // must not block
  SetLastWriteTime(U("missing"), 1700000000000, IdOf("missing"));
  EXPECT_EQ(test::GetFileTimes(Path("readonly")).mtimeSec, before.mtimeSec);
  EXPECT_EQ(test::GetFileTimes(Path("held")).mtimeSec, heldBefore.mtimeSec);
  EXPECT_FALSE(fs::exists(Path("missing")));
}

// Write bits for the group alone: the owner may not write it, yet as its owner could set
// its times. The refresh asks the system whether it may write, as a write open would.
TEST_F(PlatformTest, SetLastWriteTimePassesOverAFileItsOwnerMayNotWrite) {
  if (test::RunningAsRoot()) {
    test::ExpectPassesAsUnprivilegedUser();
    return;
  }
  Write("group-writable", "x");
  ASSERT_EQ(chmod(Path("group-writable").c_str(), 0464), 0);
  const auto before = test::GetFileTimes(Path("group-writable"));
  SetLastWriteTime(U("group-writable"), 1700000000000, IdOf("group-writable"));
  EXPECT_EQ(test::GetFileTimes(Path("group-writable")), before);
  ASSERT_EQ(chmod(Path("group-writable").c_str(), 0664), 0);
  SetLastWriteTime(U("group-writable"), 1700000000000, IdOf("group-writable"));
  EXPECT_EQ(test::GetFileTimes(Path("group-writable")).mtimeSec, 1700000000);
}

// Only the file the digest read gets the time: another file under the name (a save by
// rename, or a link to somebody else's file) keeps its own, and a name that now leads to a
// FIFO is passed over without waiting.
TEST_F(PlatformTest, SetLastWriteTimeOnlyOnTheDigestedFile) {
  Write("file", "x");
  Write("other", "y");
  const FileId digested = IdOf("file");
  // Still there under another name, so that no file made below takes its inode number.
  ASSERT_EQ(link(Path("file").c_str(), Path("kept").c_str()), 0);
  const auto otherBefore = test::GetFileTimes(Path("other"));
  ASSERT_EQ(rename(Path("other").c_str(), Path("file").c_str()), 0);
  SetLastWriteTime(U("file"), 1700000000000, digested);
  EXPECT_EQ(test::GetFileTimes(Path("file")), otherBefore);
  Write("victim", "z");
  const auto victimBefore = test::GetFileTimes(Path("victim"));
  ASSERT_EQ(remove(Path("file").c_str()), 0);
  ASSERT_EQ(symlink(Path("victim").c_str(), Path("file").c_str()), 0);
  SetLastWriteTime(U("file"), 1700000000000, digested);
  EXPECT_EQ(test::GetFileTimes(Path("victim")), victimBefore);
  ASSERT_EQ(remove(Path("file").c_str()), 0);
  ASSERT_EQ(mkfifo(Path("file").c_str(), 0600), 0);
  SetLastWriteTime(U("file"), 1700000000000, IdOf("file"));  // must not block
  // A link the name always was follows to its file, the one the digest read.
  SetLastWriteTime(U("victim"), 1700000000000, IdOf("victim"));
  EXPECT_EQ(test::GetFileTimes(Path("victim")).mtimeSec, 1700000000);
}

// What a digest's open measured says which file it holds, and the stamp sees a rewrite
// whose last-write time is put back: the change time moves.
TEST_F(PlatformTest, StampTellsTheFileAndARewriteWithTheTimePutBack) {
  Write("file", "abc");
  File file;
  ASSERT_EQ(file.OpenRead(U("file")), kOk);
  EXPECT_EQ(file.OpenStamp().id, IdOf("file"));
  const auto times = test::GetFileTimes(Path("file"));
  // On a kernel whose change times move in clock ticks, the rewrite must come in a later
  // tick than the change the open measured.
  struct timespec coarse;
  do {
    clock_gettime(CLOCK_REALTIME_COARSE, &coarse);
  } while (coarse.tv_sec * 1000000000LL + coarse.tv_nsec <=
           file.OpenStamp().ctimeSec * 1000000000LL + file.OpenStamp().ctimeNsec);
  std::ofstream(Path("file"), std::ios::binary | std::ios::in | std::ios::out) << "xyz";
  test::SetFileTimes(Path("file"), times);
  FileStamp after;
  ASSERT_EQ(file.Stamp(after), kOk);
  EXPECT_EQ(after.size, file.OpenStamp().size);
  EXPECT_EQ(after.mtimeSec, file.OpenStamp().mtimeSec);
  EXPECT_EQ(after.mtimeNsec, file.OpenStamp().mtimeNsec);
  EXPECT_NE(after, file.OpenStamp());
}

TEST(ClockTest, MillisecondsAgreeWithTheSystemClock) {
  const int64_t ours = CurrentTimeMillis();
  const int64_t theirs = static_cast<int64_t>(time(nullptr)) * 1000;
  EXPECT_LE(std::llabs(ours - theirs), 2000);
}

// --- Charsets ---

TEST(CharsetTest, CLocaleCountsAsUtf8) {
  const test::ScopedLocale locale("C");
  ASSERT_TRUE(locale.Active());
  EXPECT_TRUE(LocaleIsUtf8());
  EXPECT_EQ(DecodeLocale("\xC3\xA9"), u"\u00E9");
  // A byte UTF-8 cannot decode stays as the lone surrogate that names it exactly.
  EXPECT_EQ(DecodeLocale("a\xFF"), u"a\xDCFF");
  EXPECT_EQ(EncodeFileName(u"a\xDCFF"), "a\xFF");
  EXPECT_EQ(EncodeLocale(u"a\xDCFF"), "a?");
  EXPECT_EQ(EncodeLocale(u"\u00E9"), "\xC3\xA9");
  EXPECT_EQ(EncodeFileName(u"\u4E2D"), "\xE4\xB8\xAD");
  EXPECT_FALSE(EncodeFileName(std::u16string(1, u'\xD800')).has_value());
}

TEST(CharsetTest, Latin1LocaleConvertsThroughItsCharset) {
  const test::ScopedLocale locale(test::kLatin1Locale);
  if (!locale.Active()) GTEST_SKIP() << test::LocaleMissing(test::kLatin1Locale);
  EXPECT_FALSE(LocaleIsUtf8());
  EXPECT_EQ(DecodeLocale("caf\xE9"), u"caf\u00E9");
  EXPECT_EQ(EncodeLocale(u"caf\u00E9 \u4E2D"), "caf\xE9 ?");
  EXPECT_EQ(EncodeLocale(u"\U0001F600!"), "?!");
  EXPECT_EQ(EncodeFileName(u"\u00E9"), "\xE9");
  EXPECT_FALSE(EncodeFileName(u"\u4E2D").has_value());
  // Every byte is a character here, so the byte an escape stands for would come back as
  // that character: a name that would not come back unchanged names no file.
  EXPECT_FALSE(EncodeFileName(u"a\xDCE9").has_value());
  EXPECT_EQ(EncodeLocale(u"a\xDCE9"), "a?");
}

// Conversions through an 8-bit charset share one converter: threads converting at once
// must each get exactly their own text back.
TEST(CharsetTest, ThreadsConvertingAtOnceGetTheirOwnText) {
  const test::ScopedLocale locale(test::kLatin1Locale);
  if (!locale.Active()) GTEST_SKIP() << test::LocaleMissing(test::kLatin1Locale);
  constexpr int kThreads = 4;
  constexpr int kRounds = 2000;
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &wrong] {
      for (int i = 0; i < kRounds; ++i) {
        const std::string bytes = test::Numbered(test::Numbered("caf\xE9 ", t, "-"), i);
        const std::u16string text = DecodeFileName(bytes);
        if (EncodeFileName(text) != bytes || EncodeLocale(text) != bytes) ++wrong;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST(CharsetTest, NulNamesNoFile) {
  EXPECT_FALSE(EncodeFileName(std::u16string(u"a\0b", 3)));
}

}  // namespace
