// "Verify hash codes" with scripted answers and files that exist only in the test: the
// questions asked in order, the lines afterwards, modified, the final message, and how
// often each file was read (counted through the digest function the handlers are given).

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "HandlerGuard.h"
#include "ScriptedForm.h"
#include "TestSupport.h"
#include "UMainHandlers.h"
#include "Utf8.h"

namespace tressik::admin {
namespace {

using test::TFakeFiles;
using test::TFakeListBox;
using test::TScriptedUi;
using Lines = std::vector<std::u16string>;
using Log = std::vector<std::string>;

// Digests of the test's files: A, B and C as they are now, and an older digest of each.
const std::u16string kA = u"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA1";
const std::u16string kB = u"BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB2";
const std::u16string kC = u"CCCCCCCCCCCCCCCCCCCCCCCCCCCCCCC3";
// One stale value serves for every file because it equals none of kA, kB and kC, so a line holding
// it mismatches whichever path it names.
const std::u16string kOld = u"0000000000000000000000000000000F";
// Same digits as kA, differing only in case. Rows using it expect a mismatch question, which pins
// the comparison as case-sensitive.
const std::u16string kALower = u"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa1";

std::u16string Line(const std::u16string& path, const std::u16string& digest) {
  return path + u"=" + digest;
}

// The doubled backslashes expect the line breaks spelled out as the characters \r\n in the log,
// not as real control characters. Rows append " -> Yes" or " -> No" for the scripted answer.
std::string Mismatch(const std::string& path) {
  return "YesNo: Hash sum mismatch: \\r\\n" + path + "\\r\\nRecalculate ?";
}
std::string Missing(const std::string& path) {
  return "YesNo: File not found: \\r\\n" + path + "\\r\\nDelete hash sum?";
}
const std::string kNoMismatch = "Info: No mismatch found";
// The full stop at the end is not part of the failure text set in Files(); it is expected to be
// added on the way to the error box.
const std::string kLockedError =
    "Error: Cannot open file \"/f/b\". The file is being used by another process.";

// Rows fill this by position, so a new field has to go where existing rows stay valid. The two
// selection fields come last and have defaults, so a row that leaves them out starts with -1 and
// expects -1 afterwards.
struct VerifyRow {
  const char* name;
  Lines lines;
  std::deque<bool> answers;
  Log expectedDialog;
  Lines expectedLines;
  bool expectedModified;
  // Compared as a whole map: a path that is never digested, such as /f/gone, must be absent rather
  // than listed with 0. A read that fails still counts.
  std::map<std::u16string, int> expectedReads;
  int selected = -1;
  int expectedSelected = -1;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// VerifyRow. Without it, a failing row would be printed as raw bytes.
void PrintTo(const VerifyRow& row, std::ostream* os) {
  *os << row.name;
}

// /f/a, /f/b and /f/c exist with digests kA, kB, kC, /f/changing with kA and then kB;
// /f/dir is a folder (the existence
// test fails for it, as for /f/gone); /f/b is locked in the rows that name it "locked".
TFakeFiles Files(const VerifyRow& row) {
  TFakeFiles files;
  files.digests[u"/f/a"] = {kA};
  files.digests[u"/f/b"] = {kB};
  files.digests[u"/f/c"] = {kC};
  // Changed by another program after its first read.
  files.digests[u"/f/changing"] = {kA, kB};
  const std::string name = row.name;
  if (name.find("Locked") != std::string::npos) {
    files.failures[u"/f/b"] = {
        1, u"Cannot open file \"/f/b\". The file is being used by another process"};
  }
  if (name.find("RecalculationFails") != std::string::npos) {
    files.failures[u"/f/a"] = {2, u"Cannot open file \"/f/a\". Permission denied"};
  }
  return files;
}

class Verify : public ::testing::TestWithParam<VerifyRow> {};

TEST_P(Verify, Row) {
  const VerifyRow& row = GetParam();
  TFakeFiles files = Files(row);
  TFakeListBox box(row.lines, row.selected);
  TScriptedUi ui;
  ui.yesNo = row.answers;
  TForm1Handlers form(box, ui, files.Services());
  // The result is ignored because rows with a failing read are meant to end in an error; that
  // outcome is checked through the "Error:" line in Dialog().
  RunGuarded(ui, [&] { form.bCheckClick(); });
  EXPECT_EQ(ui.Dialog(), row.expectedDialog);
  EXPECT_EQ(box.Lines(), row.expectedLines);
  EXPECT_EQ(form.modified, row.expectedModified);
  EXPECT_EQ(box.ItemIndex(), row.expectedSelected);
  EXPECT_EQ(files.reads, row.expectedReads);
  // An unused answer means that a question the row counted on was never asked.
  EXPECT_TRUE(ui.yesNo.empty()) << "answers left over";
  EXPECT_FALSE(ui.Busy());
  // Every digest ran under its own busy cursor, restored before anything else happened.
  int reads = 0;
  for (const auto& [path, count] : files.reads) reads += count;
  int busy = 0;
  // Log() also holds the cursor changes that Dialog() leaves out. Each "Busy" must be followed
  // directly by "Idle", even when the digest throws, so no box opens under the busy cursor. For
  // MismatchAcceptedReadsTheFileAgain the reads are 2 + 1, so three such pairs are required.
  for (size_t i = 0; i < ui.Log().size(); ++i) {
    if (ui.Log()[i] != "Busy") continue;
    ++busy;
    // Has to be an ASSERT: a "Busy" as the last entry would otherwise make the next line index
    // past the end.
    ASSERT_LT(i + 1, ui.Log().size());
    EXPECT_EQ(ui.Log()[i + 1], "Idle");
  }
  EXPECT_EQ(busy, reads);
}

const VerifyRow kVerifyRows[] = {
    {"EmptyList", {}, {}, {kNoMismatch}, {}, false, {}},
    {"AllEqual",
     {Line(u"/f/a", kA), Line(u"/f/b", kB)},
     {},
     {kNoMismatch},
     {Line(u"/f/a", kA), Line(u"/f/b", kB)},
     false,
     {{u"/f/a", 1}, {u"/f/b", 1}}},
    {"OnlyMissingFilesKept",
     {Line(u"/f/gone", kA), Line(u"/f/dir", kB)},
     {false, false},
     {Missing("/f/gone") + " -> No", Missing("/f/dir") + " -> No", kNoMismatch},
     {Line(u"/f/gone", kA), Line(u"/f/dir", kB)},
     false,
     {}},
    {"MismatchDeclined",
     {Line(u"/f/a", kOld)},
     {false},
     {Mismatch("/f/a") + " -> No"},
     {Line(u"/f/a", kOld)},
     false,
     {{u"/f/a", 1}}},
    {"MismatchAcceptedReadsTheFileAgain",
     {Line(u"/f/a", kOld), Line(u"/f/b", kB)},
     {true},
     {Mismatch("/f/a") + " -> Yes"},
     {Line(u"/f/a", kA), Line(u"/f/b", kB)},
     true,
     {{u"/f/a", 2}, {u"/f/b", 1}}},
    {"LowerCaseDigestRewrittenInUpperCase",
     {Line(u"/f/a", kALower)},
     {true},
     {Mismatch("/f/a") + " -> Yes"},
     {Line(u"/f/a", kA)},
     true,
     {{u"/f/a", 2}}},
    {"LineWithoutSeparatorHasAnEmptyPath",
     {u"[Section]", Line(u"/f/a", kA)},
     {true},
     {Missing("") + " -> Yes", kNoMismatch},
     {Line(u"/f/a", kA)},
     true,
     {{u"/f/a", 1}}},
    {"TextAfterTheDigestMismatchesAndIsDropped",
     {Line(u"/f/a", kA + u"=extra")},
     {true},
     {Mismatch("/f/a") + " -> Yes"},
     {Line(u"/f/a", kA)},
     true,
     {{u"/f/a", 2}}},
    {"TrailingBlankMismatches",
     {Line(u"/f/a", kA + u" ")},
     {false},
     {Mismatch("/f/a") + " -> No"},
     {Line(u"/f/a", kA + u" ")},
     false,
     {{u"/f/a", 1}}},
    {"FolderCountsAsMissing",
     {Line(u"/f/dir", kA)},
     {false},
     {Missing("/f/dir") + " -> No", kNoMismatch},
     {Line(u"/f/dir", kA)},
     false,
     {}},
    {"DeletingTheOnlyEntry",
     {Line(u"/f/gone", kA)},
     {true},
     {Missing("/f/gone") + " -> Yes", kNoMismatch},
     {},
     true,
     {}},
    {"MismatchDeclinedThenMissingDeletedAsksAgain",
     {Line(u"/f/a", kOld), Line(u"/f/gone", kB)},
     {false, true, false},
     {Mismatch("/f/a") + " -> No", Missing("/f/gone") + " -> Yes", Mismatch("/f/a") + " -> No"},
     {Line(u"/f/a", kOld)},
     true,
     // Asked again, but not read again: the file is unchanged since the first pass.
     {{u"/f/a", 1}}},
    {"MismatchAcceptedThenMissingDeletedNewPassFindsNoMismatch",
     {Line(u"/f/a", kOld), Line(u"/f/gone", kB)},
     {true, true},
     {Mismatch("/f/a") + " -> Yes", Missing("/f/gone") + " -> Yes", kNoMismatch},
     {Line(u"/f/a", kA)},
     true,
     // Read, read again after Yes, and taken from that second read by the new pass.
     {{u"/f/a", 2}}},
    {"AnUnchangedFileIsReadOnceAcrossTwoRestarts",
     {Line(u"/f/a", kA), Line(u"/f/gone", kB), Line(u"/f/b", kB), Line(u"/f/dir", kC)},
     {true, true},
     {Missing("/f/gone") + " -> Yes", Missing("/f/dir") + " -> Yes", kNoMismatch},
     {Line(u"/f/a", kA), Line(u"/f/b", kB)},
     true,
     {{u"/f/a", 1}, {u"/f/b", 1}}},
    {"AFileChangedBetweenRestartsIsReadAgain",
     {Line(u"/f/changing", kA), Line(u"/f/gone", kB), Line(u"/f/dir", kC)},
     {true, false, true, false},
     {Missing("/f/gone") + " -> Yes", Mismatch("/f/changing") + " -> No",
      Missing("/f/dir") + " -> Yes", Mismatch("/f/changing") + " -> No"},
     {Line(u"/f/changing", kA)},
     true,
     // Read by the first two passes (it changed after the first read); the third takes
     // the second read's digest, the file unchanged since.
     {{u"/f/changing", 2}}},
    {"MissingDeletedFirstThenTheRestExaminedOnce",
     {Line(u"/f/gone", kA), Line(u"/f/b", kB), Line(u"/f/c", kC)},
     {true},
     {Missing("/f/gone") + " -> Yes", kNoMismatch},
     {Line(u"/f/b", kB), Line(u"/f/c", kC)},
     true,
     {{u"/f/b", 1}, {u"/f/c", 1}}},
    {"TwoLinesForOneFileEachRecalculated",
     {Line(u"/f/a", kOld), Line(u"/f/a", kALower)},
     {true, true},
     {Mismatch("/f/a") + " -> Yes", Mismatch("/f/a") + " -> Yes"},
     {Line(u"/f/a", kA), Line(u"/f/a", kA)},
     true,
     {{u"/f/a", 4}}},
    {"LockedFileStopsThePassChangesKept",
     {Line(u"/f/a", kOld), Line(u"/f/b", kB), Line(u"/f/c", kOld)},
     {true},
     {Mismatch("/f/a") + " -> Yes", kLockedError},
     {Line(u"/f/a", kA), Line(u"/f/b", kB), Line(u"/f/c", kOld)},
     true,
     {{u"/f/a", 2}, {u"/f/b", 1}}},
    {"LockedFileFirstStopsWithNothingChanged",
     {Line(u"/f/b", kB), Line(u"/f/gone", kA)},
     {},
     {kLockedError},
     {Line(u"/f/b", kB), Line(u"/f/gone", kA)},
     false,
     {{u"/f/b", 1}}},
    {"RecalculationFailsLeavesTheLine",
     {Line(u"/f/a", kOld), Line(u"/f/b", kB)},
     {true},
     {Mismatch("/f/a") + " -> Yes", "Error: Cannot open file \"/f/a\". Permission denied."},
     {Line(u"/f/a", kOld), Line(u"/f/b", kB)},
     false,
     {{u"/f/a", 2}}},
    {"SelectionKeptAcrossAReplacement",
     {Line(u"/f/a", kOld), Line(u"/f/b", kOld)},
     {true, true},
     {Mismatch("/f/a") + " -> Yes", Mismatch("/f/b") + " -> Yes"},
     {Line(u"/f/a", kA), Line(u"/f/b", kB)},
     true,
     {{u"/f/a", 2}, {u"/f/b", 2}},
     1,
     1},
    {"SelectionFollowsItsLineWhenAnotherIsDeleted",
     {Line(u"/f/gone", kA), Line(u"/f/b", kB)},
     {true},
     {Missing("/f/gone") + " -> Yes", kNoMismatch},
     {Line(u"/f/b", kB)},
     true,
     {{u"/f/b", 1}},
     1,
     0},
};

// The row name becomes the end of the test name, as in Rows/Verify.Row/EmptyList. GoogleTest
// requires these names to be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Rows, Verify, ::testing::ValuesIn(kVerifyRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AdminVerifyTest, VerificationNeverWritesAndClosingAfterAChangeAsksToSave) {
  TFakeFiles files;
  files.digests[u"/f/a"] = {kA};
  TFakeListBox box({Line(u"/f/a", kOld)});
  TScriptedUi ui;
  ui.yesNo = {true};
  ui.yesNoCancel = {TAnswer::kCancel};
  TForm1Handlers form(box, ui, files.Services());
  form.Fname = u"/nonexistent folder/TressikAdm.ini";  // any write would fail loudly
  EXPECT_TRUE(RunGuarded(ui, [&] { form.bCheckClick(); }));
  // Starts as true so that the false expected below can only come from the handler reacting to
  // Cancel.
  bool canClose = true;
  form.FormCloseQuery(canClose);
  EXPECT_FALSE(canClose);
  EXPECT_EQ(ui.Dialog(),
            (Log{Mismatch("/f/a") + " -> Yes", "YesNoCancel: Save modification? -> Cancel"}));
}

// On real files, through the system's digest and stamps: a pass that starts over after a
// deletion reads an unchanged file no more, and reads again one rewritten with the same
// size and its last-write time put back, which only its change time tells.
TEST(AdminVerifyTest, ARestartedPassReadsARealFileOnlyWhenItChanged) {
  for (const bool rewritten : {false, true}) {
    tressik::test::TempDir dir;
    const std::string file = dir / "data.bin";
    tressik::test::WriteBytes(file, "abc");
    const std::u16string path = DecodeUtf8Lenient(file);
    const std::u16string gone = DecodeUtf8Lenient(dir / "gone");
    TFormServices services = TFormServices::System();
    int reads = 0;
    services.fileHash = [&, system = services.fileHash](std::u16string_view read) {
      TDigestRead digest = system(read);
      if (++reads == 1 && rewritten) {
        const tressik::test::FileTimes times = tressik::test::GetFileTimes(file);
        tressik::test::WriteBytes(file, "abd");
        tressik::test::SetFileTimes(file, times);
      }
      return digest;
    };
    const std::u16string digest = DecodeUtf8Lenient(tressik::test::Md5sumOf(file));
    TFakeListBox box({path + u"=" + digest, gone + u"=" + kA, gone + u"=" + kB});
    TScriptedUi ui;
    // Both missing entries deleted; rewritten, the file's mismatch declined in each pass
    // after the first.
    ui.yesNo =
        rewritten ? std::deque<bool>{true, false, true, false} : std::deque<bool>{true, true};
    TForm1Handlers form(box, ui, services);
    EXPECT_TRUE(RunGuarded(ui, [&] { form.bCheckClick(); }));
    EXPECT_EQ(reads, rewritten ? 2 : 1) << rewritten;
    // Rewritten, the file's new digest is a mismatch, asked about (and declined).
    EXPECT_EQ(ui.Dialog().back(), rewritten ? Mismatch(EncodeUtf8(path)) + " -> No" : kNoMismatch);
  }
}

TEST(AdminVerifyTest, NoDigestIsRememberedBetweenClicks) {
  TFakeFiles files;
  // Successive reads take successive entries: the first click gets kA and matches the line, the
  // second gets kB and asks. A remembered digest would give "No mismatch found" twice and a single
  // read.
  files.digests[u"/f/a"] = {kA, kB};  // the file changes between the two clicks
  TFakeListBox box({Line(u"/f/a", kA)});
  TScriptedUi ui;
  // One answer is enough, since only the second click asks; declining also avoids a recalculation,
  // which keeps the total at two reads.
  ui.yesNo = {false};
  TForm1Handlers form(box, ui, files.Services());
  form.bCheckClick();
  form.bCheckClick();
  EXPECT_EQ(ui.Dialog(), (Log{kNoMismatch, Mismatch("/f/a") + " -> No"}));
  EXPECT_EQ(files.ReadsOf(u"/f/a"), 2);
}

}  // namespace
}  // namespace tressik::admin
