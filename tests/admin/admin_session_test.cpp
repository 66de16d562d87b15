// The window's session that every shell runs (TFormSession), over scripted primitives:
// which box each question and message is, with which title, and the busy cursor down
// while it shows; the buttons' handlers; one handler at a time, whatever else arrives
// meanwhile; what a close request and a log-off decide; and the controls' captions, tab
// order and places that each shell takes from the core.

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "AppTitle.h"
#include "Errors.h"
#include "FormControls.h"
#include "FormSession.h"
#include "ScriptedForm.h"
#include "TestSupport.h"
#include "Utf8.h"

namespace tressik::admin {

std::ostream& operator<<(std::ostream& out, const TLayoutRect& rect) {
  return out << rect.left << "," << rect.top << " " << rect.width << "x" << rect.height;
}

namespace {

using test::TFakeFiles;
using test::TFakeListBox;
using test::TIdleLoop;
using test::TLoggedCursor;
using test::TScriptedShell;
using Lines = std::vector<std::u16string>;
using Log = std::vector<std::string>;

const std::u16string kDigestA = u"0123456789ABCDEF0123456789ABCDEF";
const std::u16string kTitle = u"Tressikadm";

// A session over scripted primitives whose cursor and shell write into one log, so that
// the log tells whether the cursor was down when a box showed. The list file is a real
// one, TressikAdm.ini in a fresh folder; /d/a is a file of the test's own.
struct SessionFixture {
  tressik::test::TempDir dir;
  std::string list = dir / "TressikAdm.ini";
  Log log;
  TIdleLoop loop;
  TLoggedCursor cursor{log};
  TScriptedShell shell{log};
  TFakeFiles files;
  TFakeListBox box;
  std::unique_ptr<TFormSession> session;

  explicit SessionFixture(const Lines& lines = {}, int selected = -1) : box(lines, selected) {
    files.digests[u"/d/a"] = {kDigestA};
    files.failures[u"/d/held"] = {1, u"Cannot open file \"/d/held\". Held"};
    files.programPath = DecodeUtf8Lenient(dir / "TressikAdm");
    session = std::make_unique<TFormSession>(shell, loop, cursor, box, Services(), kTitle);
  }
  // The list file on disk, looked up for real.
  TFormServices Services() {
    TFormServices services = files.Services();
    services.fileExists = [this, fake = services.fileExists](std::u16string_view path) {
      if (path == DecodeUtf8Lenient(list))
        return TFileFound(TFormServices::System().fileExists(path));
      return fake(path);
    };
    return services;
  }
};

// Read only: the save checks the write bits itself, also for root.
void MakeReadOnly(const std::string& path) {
  std::filesystem::permissions(path, std::filesystem::perms::owner_read |
                                         std::filesystem::perms::group_read |
                                         std::filesystem::perms::others_read);
}

// --- Each box as the shell is asked for it, the cursor down while it shows ---

struct BoxRow {
  const char* name;
  Lines lines;
  int selected;
  std::deque<TAnswer> answers;
  std::deque<std::optional<std::u16string>> picks;
  TControl click;
  Log expectedLog;
  Lines expectedLines;
};

void PrintTo(const BoxRow& row, std::ostream* os) {
  *os << row.name;
}

class SessionBoxes : public ::testing::TestWithParam<BoxRow> {};

TEST_P(SessionBoxes, Row) {
  const BoxRow& row = GetParam();
  SessionFixture f(row.lines, row.selected);
  f.shell.answers = row.answers;
  f.shell.picks = row.picks;
  f.session->Click(row.click);
  EXPECT_EQ(f.log, row.expectedLog);
  EXPECT_EQ(f.box.Lines(), row.expectedLines);
  EXPECT_FALSE(f.session->BusyCursorUp());
  EXPECT_FALSE(f.session->HandlerRunning());
}

const BoxRow kBoxRows[] = {
    {"DeleteAsksTheYesNoQuestion",
     {u"/d/a=1", u"/d/b=2"},
     0,
     {TAnswer::kYes},
     {},
     TControl::kDel,
     {"Box YesNo Confirm: Delete hash? -> Yes"},
     {u"/d/b=2"}},
    {"AddPicksWithTheCursorDownAndDigestsUnderIt",
     {},
     -1,
     {},
     {u"/d/a"},
     TControl::kAdd,
     {"Pick -> /d/a", "Show", "Restore"},
     {u"/d/a=" + kDigestA}},
    {"AFailedDigestShowsTheErrorBoxAfterTheCursorIsDown",
     {},
     -1,
     {},
     {u"/d/held"},
     TControl::kAdd,
     {"Pick -> /d/held", "Show", "Restore",
      "Box Error Tressikadm: Cannot open file \"/d/held\". Held."},
     {}},
    {"APassPutsTheCursorDownForTheInformationBox",
     {u"/d/a=" + kDigestA},
     -1,
     {},
     {},
     TControl::kCheck,
     {"Show", "Restore", "Box Info Tressikadm: No mismatch found"},
     {u"/d/a=" + kDigestA}},
    {"APassPutsTheCursorDownForAQuestion",
     {u"/d/a=0", u"/d/a=" + kDigestA},
     -1,
     {TAnswer::kNo},
     {},
     TControl::kCheck,
     {"Show", "Restore",
      "Box YesNo Confirm: Hash sum mismatch: \\r\\n/d/a\\r\\nRecalculate ? -> No", "Show",
      "Restore"},
     {u"/d/a=0", u"/d/a=" + kDigestA}},
    {"CloseButtonPostsTheCloseRequest", {}, -1, {}, {}, TControl::kClose, {"RequestClose"}, {}},
    {"TheListIsNoButton", {u"/d/a=1"}, 0, {}, {}, TControl::kListBox, {}, {u"/d/a=1"}},
};

INSTANTIATE_TEST_SUITE_P(Rows, SessionBoxes, ::testing::ValuesIn(kBoxRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SessionTest, FormShowShowsTheOpenErrorInTheErrorBox) {
  SessionFixture f;
  tressik::test::WriteBytes(f.list, "/a=1\r\n");
  {
    const tressik::test::OfdLock writer(f.list, tressik::test::OfdLock::kExclusive);
    f.session->FormShow();
  }
  ASSERT_EQ(f.log.size(), 1u);
  EXPECT_EQ(f.log[0].rfind("Box Error Tressikadm: Cannot open file \"" + f.list + "\". ", 0), 0u)
      << f.log[0];
  EXPECT_TRUE(f.box.Lines().empty());
}

TEST(SessionTest, AnErrorFromOutsideEveryHandlerShowsTheErrorBox) {
  SessionFixture f;
  f.session->ShowError(std::make_exception_ptr(EOSError(u"The window could not be drawn")));
  EXPECT_EQ(f.log, (Log{"Box Error Tressikadm: The window could not be drawn."}));
}

// --- One handler at a time ---

// While the delete question shows, a person clicks every button, the close box asks, and
// a log-off asks: nothing starts, nothing is asked, and both requests are refused.
TEST(SessionTest, NothingStartsWhileAHandlerRunsAndEverythingWorksAgainAfterwards) {
  SessionFixture f({u"/d/a=1", u"/d/b=2"}, 0);
  f.session->Handlers().modified = true;
  bool closeAccepted = true;
  bool logOffAccepted = true;
  bool askedWhetherItMayAsk = false;
  bool runningMeanwhile = false;
  bool clicked = false;
  f.shell.whileBoxShows = [&] {
    if (clicked) return;
    clicked = true;
    runningMeanwhile = f.session->HandlerRunning();
    for (const TControl button : kButtons) f.session->Click(button);
    closeAccepted = f.session->CloseRequested();
    logOffAccepted = f.session->EndSessionQuery([&] { return askedWhetherItMayAsk = true; });
  };
  f.shell.answers = {TAnswer::kNo};
  f.session->Click(TControl::kDel);
  EXPECT_TRUE(runningMeanwhile);
  EXPECT_FALSE(closeAccepted);
  EXPECT_FALSE(logOffAccepted);
  EXPECT_FALSE(askedWhetherItMayAsk);
  EXPECT_EQ(f.log, (Log{"Box YesNo Confirm: Delete hash? -> No"}));
  EXPECT_EQ(f.box.Lines(), (Lines{u"/d/a=1", u"/d/b=2"}));

  // Afterwards the close question comes.
  EXPECT_FALSE(f.session->HandlerRunning());
  f.shell.answers = {TAnswer::kCancel};
  EXPECT_FALSE(f.session->CloseRequested());
  EXPECT_EQ(f.log.back(), "Box YesNoCancel Confirm: Save modification? -> Cancel");
}

TEST(SessionTest, AHandlerThatFailsLeavesTheWayOpenForTheNext) {
  SessionFixture f({u"/d/a=1"}, 0);
  f.shell.picks = {u"/d/held"};
  f.session->Click(TControl::kAdd);
  EXPECT_FALSE(f.session->HandlerRunning());
  f.shell.answers = {TAnswer::kYes};
  f.session->Click(TControl::kDel);
  EXPECT_EQ(f.log.back(), "Box YesNo Confirm: Delete hash? -> Yes");
  EXPECT_TRUE(f.box.Lines().empty());
}

// --- What a close request and a log-off decide ---

enum class TRequest { kClose, kLogOffMayAsk, kLogOffMayNotAsk };

struct EndRow {
  const char* name;
  TRequest request;
  bool modified;
  std::deque<TAnswer> answers;
  bool expectedGoAhead;
  bool expectedSaved;
  Log expectedLog;
};

void PrintTo(const EndRow& row, std::ostream* os) {
  *os << row.name;
}

class SessionEnd : public ::testing::TestWithParam<EndRow> {};

TEST_P(SessionEnd, Row) {
  const EndRow& row = GetParam();
  SessionFixture f({u"/d/a=1"});
  // Marked UTF-8, which a save keeps on every host.
  const std::string old = "\xEF\xBB\xBFold\r\n";
  tressik::test::WriteBytes(f.list, old);
  f.session->FormShow();
  f.box.Add(u"/d/b=2");
  f.session->Handlers().modified = row.modified;
  f.shell.answers = row.answers;
  bool askedWhetherItMayAsk = false;
  bool goAhead = false;
  if (row.request == TRequest::kClose) {
    goAhead = f.session->CloseRequested();
  } else {
    goAhead = f.session->EndSessionQuery([&] {
      askedWhetherItMayAsk = true;
      return row.request == TRequest::kLogOffMayAsk;
    });
  }
  EXPECT_EQ(goAhead, row.expectedGoAhead);
  EXPECT_EQ(tressik::test::ReadBytes(f.list), row.expectedSaved ? old + "/d/b=2\r\n" : old);
  EXPECT_EQ(f.log, row.expectedLog);
  // Whether the system lets the window ask is asked only when there is something to ask.
  EXPECT_EQ(askedWhetherItMayAsk, row.request != TRequest::kClose && row.modified);
}

const std::string kSaveQuestionBox = "Box YesNoCancel Confirm: Save modification? -> ";

const EndRow kEndRows[] = {
    {"CloseUnmodifiedAsksNothing", TRequest::kClose, false, {}, true, false, {}},
    {"CloseCancelKeepsTheWindow",
     TRequest::kClose,
     true,
     {TAnswer::kCancel},
     false,
     false,
     {kSaveQuestionBox + "Cancel"}},
    {"CloseNoGoesWithoutSaving",
     TRequest::kClose,
     true,
     {TAnswer::kNo},
     true,
     false,
     {kSaveQuestionBox + "No"}},
    {"CloseYesSavesAndGoes",
     TRequest::kClose,
     true,
     {TAnswer::kYes},
     true,
     true,
     {kSaveQuestionBox + "Yes"}},
    {"LogOffUnmodifiedGoesAheadUnasked", TRequest::kLogOffMayAsk, false, {}, true, false, {}},
    {"LogOffWhereTheSystemLetsNobodyAskGoesAhead",
     TRequest::kLogOffMayNotAsk,
     true,
     {},
     true,
     false,
     {}},
    {"LogOffCancelRefusesIt",
     TRequest::kLogOffMayAsk,
     true,
     {TAnswer::kCancel},
     false,
     false,
     {kSaveQuestionBox + "Cancel"}},
    {"LogOffNoLetsItGoAheadUnsaved",
     TRequest::kLogOffMayAsk,
     true,
     {TAnswer::kNo},
     true,
     false,
     {kSaveQuestionBox + "No"}},
    {"LogOffYesSavesFirst",
     TRequest::kLogOffMayAsk,
     true,
     {TAnswer::kYes},
     true,
     true,
     {kSaveQuestionBox + "Yes"}},
};

INSTANTIATE_TEST_SUITE_P(Rows, SessionEnd, ::testing::ValuesIn(kEndRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SessionTest, AFailedSaveOnYesKeepsTheWindowAndShowsTheCreateError) {
  SessionFixture f;
  tressik::test::WriteBytes(f.list, "/d/a=1\r\n");
  f.session->FormShow();
  MakeReadOnly(f.list);
  f.session->Handlers().modified = true;
  f.shell.answers = {TAnswer::kYes};
  EXPECT_FALSE(f.session->CloseRequested());
  ASSERT_EQ(f.log.size(), 2u);
  EXPECT_EQ(f.log[0], kSaveQuestionBox + "Yes");
  EXPECT_EQ(f.log[1].rfind("Box Error Tressikadm: Cannot create file \"" + f.list + "\". ", 0), 0u)
      << f.log[1];
  EXPECT_TRUE(f.session->Handlers().modified);
}

// --- The list file's failures as the boxes tell them ---

TEST(SessionTest, ReadOnlyListFailsOnSaveAndStaysAsItWas) {
  SessionFixture f;
  tressik::test::WriteBytes(f.list, "/a=1\r\n");
  MakeReadOnly(f.list);
  f.session->FormShow();
  f.session->Handlers().modified = true;
  f.session->Click(TControl::kSave);
  ASSERT_EQ(f.log.size(), 1u);
  const std::string prefix = "Box Error Tressikadm: Cannot create file \"" + f.list + "\". ";
  EXPECT_EQ(f.log[0].rfind(prefix, 0), 0u) << f.log[0];
  EXPECT_EQ(f.log[0].back(), '.') << f.log[0];
  EXPECT_EQ(tressik::test::ReadBytes(f.list), "/a=1\r\n");
  EXPECT_TRUE(f.session->Handlers().modified);
}

// A list with a NUL in it cannot be read: the window says so before it shows, and its Save
// then refuses to replace the list with the empty lines it shows.
TEST(SessionTest, ListWithANulIsNeverReplaced) {
  SessionFixture f;
  const std::string bytes("/a=1\r\n\0\0/b=2\r\n", 14);
  tressik::test::WriteBytes(f.list, bytes);
  f.session->FormShow();
  f.session->Click(TControl::kSave);
  EXPECT_EQ(f.log, (Log{"Box Error Tressikadm: Cannot read file \"" + f.list +
                            "\". The text holds a NUL character in line 2, as UTF-16 text "
                            "without a byte-order mark or a file damaged by a crash does.",
                        "Box Error Tressikadm: Cannot create file \"" + f.list +
                            "\". The list could not be read when the window opened."}));
  EXPECT_EQ(tressik::test::ReadBytes(f.list), bytes);
}

// Another program appends to the list after the window read it: Save asks first, and No
// leaves the other program's list as it is.
TEST(SessionTest, SaveOverAnotherProgramsChangesAsksFirst) {
  SessionFixture f;
  tressik::test::WriteBytes(f.list, "/a=1\r\n");
  f.session->FormShow();
  f.session->Handlers().modified = true;
  tressik::test::WriteBytes(f.list, "/a=1\r\n/b=2\r\n");
  f.shell.answers = {TAnswer::kNo};
  f.session->Click(TControl::kSave);
  EXPECT_EQ(f.log,
            (Log{"Box YesNo (No by default) Confirm: File changed by another program: \\r\\n" +
                 f.list + "\\r\\nSave anyway? -> No"}));
  EXPECT_EQ(tressik::test::ReadBytes(f.list), "/a=1\r\n/b=2\r\n");
  EXPECT_TRUE(f.session->Handlers().modified);
}

// The same after a deletion: No leaves the other program's list, Yes writes over it (in the
// encoding of the load), and the window's own save leaves nothing to ask at closing.
TEST(SessionTest, ASaveOverAnotherProgramsChangesAsksFirstAndYesWritesOverThem) {
  SessionFixture f({}, -1);
  tressik::test::WriteBytes(f.list,
                            "\xEF\xBB\xBF"
                            "a=1\r\nb=2\r\n");
  f.session->FormShow();
  f.box.Select(0);
  f.shell.answers = {TAnswer::kYes};
  f.session->Click(TControl::kDel);
  ASSERT_EQ(f.box.Lines(), Lines{u"b=2"});
  const std::string theirs = "a=1\r\nb=2\r\nc=3\r\n";
  tressik::test::WriteBytes(f.list, theirs);
  const std::string question =
      "Box YesNo (No by default) Confirm: File changed by another program: \\r\\n" + f.list +
      "\\r\\nSave anyway? -> ";

  f.shell.answers = {TAnswer::kNo};
  f.session->Click(TControl::kSave);
  EXPECT_EQ(f.log.back(), question + "No");
  EXPECT_EQ(tressik::test::ReadBytes(f.list), theirs);

  f.shell.answers = {TAnswer::kYes};
  f.session->Click(TControl::kSave);
  EXPECT_EQ(f.log.back(), question + "Yes");
  EXPECT_EQ(tressik::test::ReadBytes(f.list),
            "\xEF\xBB\xBF"
            "b=2\r\n");
  // Saved: closing asks nothing.
  const size_t asked = f.log.size();
  EXPECT_TRUE(f.session->CloseRequested());
  EXPECT_EQ(f.log.size(), asked);
}

// --- The controls every shell makes ---

TEST(FormControlsTest, CaptionsAndTabOrder) {
  EXPECT_EQ(EncodeUtf8(kFormCaption), "Orvalde Backup files check administration");
  const std::pair<TControl, const char*> captions[] = {
      {TControl::kGroupBox, ""},
      {TControl::kListBox, ""},
      {TControl::kAdd, "Add file"},
      {TControl::kDel, "Delete hash code"},
      {TControl::kCheck, "Verify hash codes"},
      {TControl::kSave, "Save"},
      {TControl::kClose, "Close"},
  };
  for (const auto& [control, caption] : captions) {
    EXPECT_EQ(EncodeUtf8(Caption(control)), caption);
    EXPECT_EQ(kControls[Index(control)], control);
  }
  // The list, then "Close", "Delete hash code", "Add file", "Save", "Verify hash codes".
  EXPECT_EQ(std::vector<TControl>(kTabOrder.begin(), kTabOrder.end()),
            (std::vector<TControl>{TControl::kListBox, TControl::kClose, TControl::kDel,
                                   TControl::kAdd, TControl::kSave, TControl::kCheck}));
}

TEST(FormControlsTest, PlacesInTheParentAndInTheClientArea) {
  const TFormLayout layout = PlaceControls(kInitialClientSize);
  struct PlaceRow {
    TControl control;
    TLayoutRect inParent;
    TLayoutRect inClient;
  };
  const PlaceRow rows[] = {
      {TControl::kGroupBox, {0, 0, 635, 266}, {0, 0, 635, 266}},
      {TControl::kListBox, {2, 15, 631, 249}, {2, 15, 631, 249}},
      {TControl::kAdd, {0, 0, 75, 33}, {0, 266, 75, 33}},
      {TControl::kDel, {75, 0, 110, 33}, {75, 266, 110, 33}},
      {TControl::kCheck, {185, 0, 107, 33}, {185, 266, 107, 33}},
      {TControl::kSave, {485, 0, 75, 33}, {485, 266, 75, 33}},
      {TControl::kClose, {560, 0, 75, 33}, {560, 266, 75, 33}},
  };
  for (const PlaceRow& row : rows) {
    SCOPED_TRACE(EncodeUtf8(Caption(row.control)));
    EXPECT_EQ(PlaceInParent(layout, row.control), row.inParent);
    EXPECT_EQ(PlaceInClient(layout, row.control), row.inClient);
  }
}

// --- The boxes' title ---

TEST(BoxTitleTest, TheProgramsOwnPathOrTheShellsNameForItWhenTheSystemCannotTell) {
  const auto upperToLower = [](std::u16string_view text) {
    std::u16string lower(text);
    for (char16_t& c : lower) {
      if (c >= u'A' && c <= u'Z') c += 0x20;
    }
    return lower;
  };
#ifdef _WIN32
  const std::u16string program = u"C:\\Tools\\ADMIN.exe";
#else
  const std::u16string program = u"/opt/tools/ADMIN";
#endif
  EXPECT_EQ(EncodeUtf8(BoxTitle([&] { return program; }, u"TressikAdm.exe", upperToLower)),
            "Admin");
  const auto unknown = []() -> std::u16string { throw EOSError(u"Cannot tell"); };
  EXPECT_EQ(EncodeUtf8(BoxTitle(unknown, u"TressikAdm.exe", upperToLower)), "Tressikadm");
}

// --- The progress area ---

// What the area shows, as time passes: nothing for the first second of the work (a short
// digest never shows), then the file, the entry of a pass and how far the read has come.
TEST(WorkProgressTest, NothingForTheFirstSecondThenTheFileItsEntryAndThePart) {
  using namespace std::chrono_literals;
  TWorkProgress progress;
  const TWorkProgress::TClock::time_point start{};
  progress.Start(start);
  EXPECT_FALSE(progress.Report(start + 5s)) << "no read begun";
  TReadCounter& counter = progress.BeginRead(u"/d/big", 3, 7);
  EXPECT_FALSE(progress.Report(start + 999ms));
  std::optional<TProgressReport> report = progress.Report(start + 1s);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->text, u"entry 3 of 7: /d/big");
  EXPECT_EQ(report->text.substr(report->nameAt), u"/d/big");  // what a narrow area shortens
  EXPECT_EQ(report->size, -1);  // not opened yet: the bar only shows that work goes on
  EXPECT_EQ(report->Percent(), 0);
  counter.size.store(4000);
  counter.done.store(1000);
  report = progress.Report(start + 2s);
  EXPECT_EQ(report->Percent(), 25);
  // The next read starts from nothing; outside a pass the file alone.
  progress.BeginRead(u"/d/next", 0, 0);
  report = progress.Report(start + 2s);
  EXPECT_EQ(report->text, u"/d/next");
  EXPECT_EQ(report->nameAt, 0u);
  EXPECT_EQ(report->done, 0);
  // Work that resumes after a box counts its second afresh.
  progress.Start(start + 10s);
  EXPECT_FALSE(progress.Report(start + 10s + 500ms));
}

// The session has the shell watch the work while the busy cursor is up, and nothing at
// rest or while a box shows.
TEST(SessionTest, TheShellWatchesTheWorkWhileTheCursorIsUpOnly) {
  SessionFixture f({u"/d/gone=1", u"/d/a=1"});
  const TWorkProgress* watchedDuringDigest = nullptr;
  bool watchedDuringBox = true;
  f.files.digests[u"/d/a"] = {kDigestA};
  TFormServices services = f.Services();
  services.fileHash = [&, fake = services.fileHash](std::u16string_view path,
                                                    TReadCounter& counter) {
    watchedDuringDigest = f.shell.watched;
    return fake(path, counter);
  };
  f.session = std::make_unique<TFormSession>(f.shell, f.loop, f.cursor, f.box, services, kTitle);
  f.shell.answers = {TAnswer::kNo};
  f.shell.whileBoxShows = [&] { watchedDuringBox = f.shell.watched != nullptr; };
  f.session->Click(TControl::kCheck);
  EXPECT_NE(watchedDuringDigest, nullptr);
  EXPECT_FALSE(watchedDuringBox);
  EXPECT_EQ(f.shell.watched, nullptr);
  EXPECT_EQ(f.shell.watches, 1);
}

}  // namespace
}  // namespace tressik::admin
