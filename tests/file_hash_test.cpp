// GetFileHash on real files: digests against coreutils md5sum across block and read-piece
// boundaries and beyond 4 GiB, the open errors and their messages (missing, folder, FIFO,
// device, locked by another open), and the check that nobody wrote while it read.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Errors.h"
#include "FileHash.h"
#include "FileHashCheck.h"
#include "FileStream.h"
#include "HashMessageDigest.h"
#include "TestSupport.h"
#include "Utf8.h"

using namespace tressik;
using namespace tressik::test;

namespace {

std::u16string Text(const std::string& path) {
  return U16(path);
}

// The error GetFileHash raises for path, as "ClassName: Message".
std::string ErrorOf(const std::u16string& path) {
  // The fallback text keeps a missing error visible: a digest made by mistake compares as "(no
  // error)" against the expected message.
  return Raised([&] { GetFileHash(path); }, "(no error)");
}

std::string OpenError(const std::string& fullPath, std::string_view osText) {
  return "EFOpenError: Cannot open file \"" + fullPath + "\". " + std::string(osText);
}

// ru_maxrss is a high-water mark, in KiB on Linux, and does not fall when memory is freed. The
// difference of two calls therefore shows how far the peak was pushed up between them, not what is
// in use.
long PeakResidentKiB() {
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace

TEST(FileHashTest, MatchesMd5sumAcrossBlockAndReadPieceBoundaries) {
  TempDir folder;
  const int64_t piece = kReadPieceSize;
  // MD5 appends one marker byte and an 8-byte length, then fills 64-byte blocks. 55 bytes still
  // fit one block (55 + 1 + 8 = 64) while 56 need a second; 119 and 120 repeat that edge one block
  // later. The lengths around piece do the same for the read loop, ending with a partial piece
  // after three whole ones.
  const int64_t lengths[] = {0,
                             1,
                             3,
                             55,
                             56,
                             63,
                             64,
                             119,
                             120,
                             4095,
                             65536,
                             piece - 1,
                             piece,
                             piece + 1,
                             piece + 64,
                             3 * piece + 77,
                             (1 << 20) + 13};
  for (const int64_t length : lengths) {
    const auto file = folder / (std::to_string(length) + ".bin");
    WriteBytes(file, PatternBytes(static_cast<size_t>(length), static_cast<unsigned>(length)));
    EXPECT_EQ(GetFileHash(Text(file)), U16(Md5sumOf(file))) << "length " << length;
  }
}

TEST(FileHashTest, RfcMessagesInFilesGiveUppercaseDigests) {
  TempDir folder;
  const struct {
    const char* content;
    // Written out as literals, so the letter case is pinned here without relying on the md5sum
    // helper.
    const char16_t* digest;
  } cases[] = {
      {"", u"D41D8CD98F00B204E9800998ECF8427E"},
      {"abc", u"900150983CD24FB0D6963F7D28E17F72"},
  };
  for (const auto& c : cases) {
    const auto file = folder / "message";
    WriteBytes(file, c.content);
    EXPECT_EQ(GetFileHash(Text(file)), c.digest) << c.content;
  }
}

TEST(FileHashTest, FileStreamDigestsFromAPositionAndARange) {
  TempDir folder;
  const std::string content = PatternBytes(1000);
  const auto file = folder / "data";
  WriteBytes(file, content);
  THashMessageDigest5 md5;
  TFileStream stream(Text(file));
  EXPECT_EQ(stream.Size(), 1000);
  // Without a range the digest starts at the current position, not at the start of the file: 900
  // of the 1000 bytes are hashed, and the stream is left at its end.
  stream.SetPosition(100);
  EXPECT_EQ(md5.HashStreamAsHex(stream), md5.HashBytesAsHex(BytesOf(content.substr(100))));
  EXPECT_EQ(stream.Position(), 1000);
  // The stream stands at 1000 here, so this passes only if 50 counts from the start of the file.
  // The 30 bytes end at 50 + 30 = 80, where the stream must stay.
  EXPECT_EQ(md5.HashStreamAsHex(stream, 50, 30),
            md5.HashBytesAsHex(BytesOf(content.substr(50, 30))));
  EXPECT_EQ(stream.Position(), 80);
}

TEST(FileHashTest, OpenErrorsNameTheFullPathAndTheReason) {
  TempDir folder;
  std::filesystem::create_directory(folder / "sub");
  // Nobody opens the other end of this FIFO. A plain blocking open for reading would wait for a
  // writer, so the test would hang instead of failing.
  ASSERT_EQ(mkfifo((folder / "fifo").c_str(), 0600), 0);
  ScopedCurrentDir here(folder.Path());
  // Read back after the change of folder, because the system reports the current folder with
  // symbolic links resolved, which may differ from the scratch folder's own spelling.
  const std::string cwd = std::filesystem::current_path().string();
  // The full path is expected to be joined, not normalised: a leading "./" goes, but "sub/.."
  // stays in the message. Absolute paths appear as given.
  const struct {
    std::u16string path;  // relative to the scratch folder unless absolute
    std::string fullPath;
    const char* osText;
  } cases[] = {
      {u"missing.bin", cwd + "/missing.bin", "No such file or directory"},
      {u"./sub/../missing.bin", cwd + "/sub/../missing.bin", "No such file or directory"},
      {u"sub", cwd + "/sub", "Is a directory"},
      {u"fifo", cwd + "/fifo", "Not a regular file"},
      {u"/dev/null", "/dev/null", "Not a regular file"},
      {u"/dev/zero", "/dev/zero", "Not a regular file"},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorOf(c.path), OpenError(c.fullPath, c.osText));
}

TEST(FileHashTest, IfExistsGivesNothingForWhatFailsTheExistenceTest) {
  TempDir folder;
  WriteBytes(folder / "data", PatternBytes(1000));
  std::filesystem::create_directory(folder / "sub");
  ASSERT_EQ(mkfifo((folder / "fifo").c_str(), 0600), 0);
  EXPECT_EQ(GetFileHashIfExists(Text(folder / "data")), U16(Md5sumOf(folder / "data")));
  EXPECT_EQ(GetFileHashIfExists(Text(folder / "missing")), std::nullopt);
  // A folder counts as not existing here, whereas GetFileHash raises "Is a directory" for it.
  EXPECT_EQ(GetFileHashIfExists(Text(folder / "sub")), std::nullopt);
  EXPECT_EQ(GetFileHashIfExists(u""), std::nullopt);
  // A FIFO passes the existence test, but it is no file to digest.
  EXPECT_EQ(Raised([&] { GetFileHashIfExists(Text(folder / "fifo")); }, "(no error)"),
            OpenError(folder / "fifo", "Not a regular file"));
}

// The digest says whether its file came from the disk (what decides whether the checker
// wakes its spare threads): never for what it did not read, always for a file it had to
// wait for, and no longer once the file is in memory again.
TEST(FileHashTest, IfExistsTellsWhetherAReadWaitedForTheDisk) {
  TempDir folder;
  const std::string data = folder / "data";
  WriteBytes(data, PatternBytes(300 * 1024, 5));
  ASSERT_EQ(mkfifo((folder / "fifo").c_str(), 0600), 0);
  const auto waited = [](const std::string& path) {
    // Starts as true so that a false result proves the call stored it, also for the missing file
    // and for the FIFO, where the call raises.
    bool waitedForStorage = true;
    try {
      GetFileHashIfExists(U16(path), nullptr, &waitedForStorage);
    } catch (const Exception&) {
    }
    return waitedForStorage;
  };
  EXPECT_FALSE(waited(data)) << "just written, so in memory";
  EXPECT_FALSE(waited(folder / "missing"));
  EXPECT_FALSE(waited(folder / "fifo")) << "refused before any read";
  // The checks above need the file in memory, so the drop has to come after them. A file system
  // that cannot drop it skips just the two checks below.
  if (!DropFromPageCache(data)) GTEST_SKIP() << "this file system keeps its files in memory";
  EXPECT_TRUE(waited(data)) << "dropped from memory";
  // Depends on the line before: that digest has read the whole file back into memory.
  EXPECT_FALSE(waited(data)) << "read once, so in memory again";
}

TEST(FileHashTest, AFileLockedForWritingCannotBeDigested) {
  TempDir folder;
  const auto file = folder / "busy";
  WriteBytes(file, "abc");
  {
    // Both opens belong to this one process, so the lock must be held by the open itself; a lock
    // owned by the process would not conflict with its own second open.
    OfdLock writer(file, OfdLock::kExclusive);
    EXPECT_EQ(ErrorOf(Text(file)), OpenError(file, "The file is being used by another process"));
  }
  // The exclusive lock ended with the block above. A shared lock held by another open does not
  // keep the file from being digested.
  OfdLock reader(file, OfdLock::kShared);
  EXPECT_EQ(GetFileHash(Text(file)), u"900150983CD24FB0D6963F7D28E17F72");
}

TEST(FileHashTest, AFileWrittenDuringTheDigestIsNotUsed) {
  using platform::FileStamp;
  const platform::FileId file{8, 1234};
  const FileStamp stamp{3, 1700000000, 5, 1700000001, 7, file};
  const FileStamp grown{4, 1700000000, 5, 1700000001, 7, file};
  const FileStamp touched{3, 1700000000, 6, 1700000001, 7, file};
  // Written with the last-write time put back: only the change time tells.
  const FileStamp timePutBack{3, 1700000000, 5, 1700000002, 0, file};
  const FileStamp another{3, 1700000000, 5, 1700000001, 7, {8, 1235}};
  const char* sharing = "The file is being used by another process";
  const struct {
    std::string content;
    int64_t claimedSize;  // a file that shrank delivers less than measured
    std::vector<FileStamp> stamps;
    std::string outcome;  // the digest, or what was raised
  } cases[] = {
      {"abc", 3, {stamp, stamp}, "900150983CD24FB0D6963F7D28E17F72"},
      {"abc", 3, {stamp, grown}, OpenError("/data/file", sharing)},
      {"abc", 3, {stamp, touched}, OpenError("/data/file", sharing)},
      {"abc", 3, {stamp, timePutBack}, OpenError("/data/file", sharing)},
      {"abc", 3, {stamp, another}, OpenError("/data/file", sharing)},
      {"ab", 3, {stamp, touched}, OpenError("/data/file", sharing)},
      {"ab", 3, {stamp, stamp}, "EReadError: Stream read error"},
  };
  for (const auto& c : cases) {
    // A memory stream that may promise more than it holds.
    class Stream : public TCustomMemoryStream {
     public:
      Stream(const std::string& bytes, int64_t size)
          : TCustomMemoryStream(reinterpret_cast<const uint8_t*>(bytes.data()),
                                static_cast<int64_t>(bytes.size())),
            FClaimed(size) {}
      int64_t Size() override { return FClaimed; }

     private:
      int64_t FClaimed;
    } stream(c.content, c.claimedSize);
    size_t next = 0;
    const TStampReader stamps = [&](FileStamp& s) {
      s = c.stamps.at(std::min(next++, c.stamps.size() - 1));
      return platform::kOk;
    };
    THashMessageDigest5 md5;
    std::string digest;
    FileStamp before;
    stamps(before);
    const std::string raised = Raised(
        [&] {
          digest = EncodeUtf8(HashStreamAsHexUnchanged(md5, stream, before, stamps, u"/data/file"));
        },
        "");
    EXPECT_EQ(raised.empty() ? digest : raised, c.outcome)
        << c.content << " " << c.stamps.back().size;
  }
}

TEST(FileHashTest, TheFileStampsSeeAWriteMadeWhileTheDigestRan) {
  TempDir folder;
  const auto file = folder / "growing";
  // Each row changes the file as another program would, between the two stamps.
  const struct {
    const char* change;
    void (*write)(const std::string&);
  } cases[] = {
      {"appended", [](const std::string& path) { std::ofstream(path, std::ios::app) << "more"; }},
      {"rewritten in place with a new time",
       [](const std::string& path) {
         std::ofstream(path, std::ios::in | std::ios::out) << "xyz";
         const struct timespec times[2] = {{0, UTIME_OMIT}, {1234567890, 42}};
         utimensat(AT_FDCWD, path.c_str(), times, 0);
       }},
      // The same size and content length, and the last-write time as it was: what a writer
      // who hides its change leaves.
      {"rewritten in place with the time put back",
       [](const std::string& path) {
         struct stat before;
         stat(path.c_str(), &before);
         // Where change times move in clock ticks, the rewrite comes in a later tick.
         struct timespec coarse;
         do {
           clock_gettime(CLOCK_REALTIME_COARSE, &coarse);
         } while (
             coarse.tv_sec < before.st_ctim.tv_sec ||
             (coarse.tv_sec == before.st_ctim.tv_sec && coarse.tv_nsec <= before.st_ctim.tv_nsec));
         std::ofstream(path, std::ios::in | std::ios::out) << "xyz";
         const struct timespec times[2] = {{0, UTIME_OMIT}, before.st_mtim};
         utimensat(AT_FDCWD, path.c_str(), times, 0);
       }},
  };
  for (const auto& c : cases) {
    WriteBytes(file, "abc");
    TFileStream stream(Text(file));
    int calls = 0;
    const TStampReader stamps = [&](platform::FileStamp& stamp) {
      if (++calls == 2) c.write(file);
      return stream.Stamp(stamp);
    };
    THashMessageDigest5 md5;
    platform::FileStamp before;
    stamps(before);
    try {
      HashStreamAsHexUnchanged(md5, stream, before, stamps, Text(file));
      ADD_FAILURE() << c.change;
    } catch (const EFOpenError& error) {
      EXPECT_EQ("EFOpenError: " + EncodeUtf8(error.Message()),
                OpenError(file, "The file is being used by another process"))
          << c.change;
    }
  }
}

TEST(FileHashTest, AStampThatCannotBeReadIsAnOpenError) {
  TBytesStream stream(BytesOf("abc"));
  THashMessageDigest5 md5;
  const TStampReader failing = [](platform::FileStamp&) { return platform::OsError{EIO}; };
  try {
    // The earlier stamp is handed in ready made, so the failure can come only from the stamp read
    // inside the call. The bytes themselves are readable, yet no digest may be returned.
    HashStreamAsHexUnchanged(md5, stream, platform::FileStamp{}, failing, u"/data/file");
    ADD_FAILURE() << "no error";
  } catch (const EFOpenError& error) {
    EXPECT_EQ(error.Message(), u"Cannot open file \"/data/file\". Input/output error");
  }
}

// Over 4 GiB of mostly holes: the 64-bit length field and constant memory. Takes
// seconds (md5sum reads the same 4 GiB); named Slow so a quick run can filter it out.
TEST(FileHashSlowTest, SparseFileJustOver4GiBMatchesMd5sum) {
  TempDir folder;
  const auto file = folder / "sparse";
  // A byte count kept in 32 bits would wrap to 37 here.
  const off_t size = (off_t{1} << 32) + 37;
  {
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    // Extends the file without writing data: the gap reads as zeros but takes almost no disk
    // space.
    ASSERT_EQ(ftruncate(fd, size), 0);
    // Marks the start, the 4 GiB boundary and the very end. "across" covers 3 bytes on each side
    // of the boundary and "tail!" the last 5 bytes, so an offset that wraps or a tail that is cut
    // off changes the digest.
    const struct {
      off_t offset;
      const char* bytes;
    } marks[] = {{0, "head"}, {(off_t{1} << 32) - 3, "across"}, {size - 5, "tail!"}};
    for (const auto& m : marks) {
      const auto length = static_cast<ssize_t>(std::char_traits<char>::length(m.bytes));
      ASSERT_EQ(pwrite(fd, m.bytes, static_cast<size_t>(length), m.offset), length);
    }
    close(fd);
  }
  ASSERT_EQ(std::filesystem::file_size(file), static_cast<uintmax_t>(size));
  // Taken right before the digest, and compared before md5sum is run for the expected value, so
  // that the growth measured is that of GetFileHash.
  const long peakBefore = PeakResidentKiB();
  const std::u16string digest = GetFileHash(Text(file));
  EXPECT_LE(PeakResidentKiB() - peakBefore, 2048) << "memory must not grow with the file";
  EXPECT_EQ(digest, U16(Md5sumOf(file)));
}
