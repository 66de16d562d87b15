// The checks every drawn path passes before its time is set, against real files in a fresh
// temporary folder: which error each failing path raises, with its exact message, and
// which unusual but valid POSIX names pass.

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <string>

#include "Errors.h"
#include "Platform.h"
#include "RefreshPath.h"
#include "TestSupport.h"
#include "Utf8.h"

namespace fs = std::filesystem;

namespace tressik {
namespace {

using test::U16;

// The outcome of a check: empty when it passed, else "ClassName: Message".
std::string Outcome(std::u16string_view path) {
  return test::Raised([&] { CheckRefreshPath(path); }, "");
}

// The POSIX limit these rows are written for: a path of PATH_MAX bytes or more is too long.
constexpr size_t kPathLimit = PATH_MAX;

const std::string kTooLong = "EPathTooLongException: The specified path is too long";
const std::string kInvalid = "EArgumentException: Invalid characters in path";
const std::string kNoFolder = "EDirectoryNotFoundException: The specified path was not found";
const std::string kNoFile = "EFileNotFoundException: The specified file was not found";

class RefreshPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::InitProcess();
    fs::create_directory(Path("sub"));
    Touch("sub/a.bak");
  }
  std::string Path(const std::string& name) const { return FTemp / name; }
  std::u16string U(const std::string& name) const { return U16(Path(name)); }
  void Touch(const std::string& name) const { test::WriteBytes(Path(name), "x"); }

  // Folders of 200-byte names below the temporary folder, so that a file name of at most
  // 255 bytes brings the whole path to exactly length bytes.
  std::string DeepFolderFor(size_t length) const {
    std::string folder = FTemp.Path();
    while (length - folder.size() > 256) {
      folder += '/';
      folder.append(200, 'd');
      fs::create_directory(folder);
    }
    return folder;
  }

  test::TempDir FTemp;
};

TEST_F(RefreshPathTest, ExistingFilePasses) {
  EXPECT_EQ(Outcome(U("sub/a.bak")), "");
}

TEST_F(RefreshPathTest, EmptyPathHasInvalidCharacters) {
  EXPECT_EQ(Outcome(u""), kInvalid);
}

TEST_F(RefreshPathTest, NulHasNoPlaceInAPath) {
  EXPECT_EQ(Outcome(U("sub/a.bak") + std::u16string(1, u'\0') + u"x"), kInvalid);
}

TEST_F(RefreshPathTest, BlanksAloneAreAValidName) {
  Touch("   ");
  EXPECT_EQ(Outcome(U("   ")), "");
  EXPECT_EQ(Outcome(U(" \t")), kNoFile);
}

// ":" and the characters Windows reserves are ordinary in POSIX names.
TEST_F(RefreshPathTest, ColonAndReservedCharactersPass) {
  for (const std::string name : {"a.bak:stream", "c:d", "q\"<>|*?", "tab\there"}) {
    Touch(name);
    EXPECT_EQ(Outcome(U(name)), "") << name;
  }
}

TEST_F(RefreshPathTest, MissingFolderIsReportedBeforeTheFile) {
  EXPECT_EQ(Outcome(U("nofolder/a.bak")), kNoFolder);
  EXPECT_EQ(Outcome(U("nofolder/deeper/a.bak")), kNoFolder);
  // A file where the folder should be is no folder either.
  EXPECT_EQ(Outcome(U("sub/a.bak/x")), kNoFolder);
}

TEST_F(RefreshPathTest, MissingFileInAnExistingFolder) {
  EXPECT_EQ(Outcome(U("sub/missing.bak")), kNoFile);
  EXPECT_EQ(Outcome(U("sub")), kNoFile);  // a folder is no file
  fs::create_symlink(Path("sub/gone"), Path("dangling"));
  EXPECT_EQ(Outcome(U("dangling")), kNoFile);
}

// The folder part comes from the folded full path, links not resolved.
TEST_F(RefreshPathTest, FolderPartOfTheFullPath) {
  EXPECT_EQ(Outcome(U("sub/../sub/./a.bak")), "");
  EXPECT_EQ(Outcome(U("sub//a.bak")), "");
  fs::create_directory_symlink(Path("sub"), Path("link"));
  EXPECT_EQ(Outcome(U("link/a.bak")), "");
  fs::create_symlink(Path("sub/a.bak"), Path("filelink"));
  EXPECT_EQ(Outcome(U("filelink")), "");
}

// ".." is kept, so the folder tested is the one the system would open the file in: a
// missing folder before ".." is missing, even though a lexical fold would have skipped it.
TEST_F(RefreshPathTest, DotDotIsResolvedByTheSystemNotFolded) {
  EXPECT_EQ(Outcome(U("nowhere/../sub/a.bak")), kNoFolder);
  EXPECT_EQ(Outcome(U("sub/../sub/a.bak")), "");
  // After a link, ".." is the link target's parent.
  fs::create_directories(Path("sub/deeper"));
  fs::create_directory_symlink(Path("sub/deeper"), Path("hop"));
  EXPECT_EQ(Outcome(U("hop/../a.bak")), "");
}

TEST_F(RefreshPathTest, FileInTheRootFolderHasTheRootAsItsFolder) {
  EXPECT_EQ(platform::FolderOf(u"/a.bak"), u"/");
  EXPECT_EQ(Outcome(u"/tressik-surely-not-here.bak"), kNoFile);
}

TEST(FolderOf, Table) {
  EXPECT_EQ(platform::FolderOf(u"/x/y/a.bak"), u"/x/y");
  EXPECT_EQ(platform::FolderOf(u"/x/a.bak"), u"/x");
  EXPECT_EQ(platform::FolderOf(u"/a.bak"), u"/");
  EXPECT_EQ(platform::FolderOf(u"/"), u"/");
  EXPECT_EQ(platform::FolderOf(u"a.bak"), u"");
  EXPECT_EQ(platform::FolderOf(u""), u"");
}

TEST_F(RefreshPathTest, RelativePathsResolveAgainstTheCurrentFolder) {
  const test::ScopedCurrentDir inside(FTemp.Path());
  EXPECT_EQ(Outcome(u"sub/a.bak"), "");
  EXPECT_EQ(Outcome(u"./sub/../sub/a.bak"), "");
  EXPECT_EQ(Outcome(u"sub/missing.bak"), kNoFile);
  EXPECT_EQ(Outcome(u"nofolder/a.bak"), kNoFolder);
  EXPECT_EQ(Outcome(u"a:b.bak"), kNoFile);  // a relative name with ":" is only missing
}

TEST_F(RefreshPathTest, RemovedCurrentFolderHasNoFolderForARelativePath) {
  fs::create_directory(Path("gone"));
  const test::ScopedCurrentDir inside(Path("gone"));
  fs::remove(Path("gone"));
  EXPECT_EQ(Outcome(u"a.bak"), kNoFolder);
}

// One byte short of the limit is an ordinary path: a real file there passes every test.
TEST_F(RefreshPathTest, PathOneByteShortOfTheLimitPasses) {
  const size_t limit = kPathLimit;
  const std::string folder = DeepFolderFor(limit - 1);
  const std::string path = folder + "/" + std::string(limit - 1 - folder.size() - 1, 'f');
  ASSERT_EQ(path.size(), limit - 1);
  test::WriteBytes(path, "x");
  ASSERT_TRUE(fs::exists(path));
  EXPECT_EQ(Outcome(U16(path)), "");
}

TEST_F(RefreshPathTest, PathOfTheLimitIsTooLong) {
  const size_t limit = kPathLimit;
  const std::string folder = DeepFolderFor(limit);
  const std::string path = folder + "/" + std::string(limit - folder.size() - 1, 'f');
  ASSERT_EQ(path.size(), limit);
  EXPECT_EQ(Outcome(U16(path)), kTooLong);
  // The length test comes first: it holds for a path that exists nowhere too.
  EXPECT_EQ(Outcome(U16(std::string("/nofolder/").append(limit, 'f'))), kTooLong);
  EXPECT_EQ(Outcome(U16(std::string(limit + 100, 'r'))), kTooLong);
}

// The limit counts bytes in the locale's charset, not UTF-16 code units.
TEST_F(RefreshPathTest, LengthCountsEncodedBytes) {
  if (!platform::LocaleIsUtf8()) GTEST_SKIP() << "needs a UTF-8 (or C) locale";
  const size_t limit = kPathLimit;
  // "/" and then two bytes a character in UTF-8: limit bytes from limit / 2 + 1 units.
  std::u16string path(1, u'/');
  path.append(limit / 2, u'\u00E9');
  EXPECT_EQ(Outcome(path), kTooLong);
  path.pop_back();
  EXPECT_EQ(Outcome(path), kNoFile);
}

// A name the locale's charset cannot express names no file: the existence tests say so.
TEST_F(RefreshPathTest, UnencodableNameIsNoFile) {
  const std::u16string loneSurrogate(1, u'\xD800');
  EXPECT_EQ(Outcome(U("sub/") + loneSurrogate), kNoFile);
  EXPECT_EQ(Outcome(U("sub/") + loneSurrogate + u"/a.bak"), kNoFolder);
  // Too long or not, it has no encoded length to measure.
  EXPECT_EQ(Outcome(U("sub/") + loneSurrogate + std::u16string(5000, u'a')), kNoFile);
}

// ENotSupportedException (the full path cannot be formed for another reason than a
// missing folder) is not staged: on Linux getcwd() is answered from the kernel's own
// record of the current folder and does not fail for permissions, even for a non-root
// user, so no fixture can make it fail with anything but a removed folder.

}  // namespace
}  // namespace tressik
