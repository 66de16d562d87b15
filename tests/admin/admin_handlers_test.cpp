// The list-editing handlers of TForm1 with scripted answers and no widgets: first show,
// Add, Delete, Save, Close and the close question, the error box's text and the title.

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "AppTitle.h"
#include "HandlerGuard.h"
#include "Platform.h"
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

constexpr char16_t kDigestA[] = u"0123456789ABCDEF0123456789ABCDEF";

std::u16string U16(const std::string& text) {
  return DecodeUtf8Lenient(text);
}

// --- Application title and the error box's full stop ---

struct TitleRow {
  std::u16string programPath;
  std::u16string title;
};

// The shell's lower case stands in here for the letters the rows use: A-Z and the Latin-1
// capitals (the toolkit's own is checked by the window's tests).
std::u16string LatinLowerCase(std::u16string_view text) {
  // Adding 0x20 turns A (0x41) into a (0x61) and 0xC9 into 0xE9. 0xD7 lies inside the range of
  // capitals but is the multiplication sign, so it is left out.
  std::u16string lower(text);
  for (char16_t& c : lower) {
    if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) c += 0x20;
  }
  return lower;
}

// For /opt/ABC.Tool.exe the folder goes first, the cut at the first dot leaves ABC, and lowering
// all but the first letter gives Abc. The first letter is kept as it is, so aDMIN becomes admin,
// and a name that starts with a dot gives an empty title.
TEST(AdminTitleTest, ProgramFileNameCutAtTheFirstDotRestInLowerCase) {
  // The folder ends at the host's last separator, as the list's name does.
  const TitleRow rows[] = {
#ifdef _WIN32
      {u"C:\\Tressik\\TressikAdm.exe", u"Tressikadm"},
      {u"C:\\Tressik\\TressikAdm", u"Tressikadm"},
      {u"C:\\ABC.Tool.exe", u"Abc"},
      {u"C:\\tools.d\\Admin.exe", u"Admin"},
      {u"C:\\tools\\aDMIN.exe", u"admin"},
      {u"C:\\tools\\\u00C9COLE.exe", u"\u00C9cole"},
      {u"C:\\tools\\.hidden", u""},
      {u"C:Drive.exe", u"Drive"},
      {u"Relative.exe", u"Relative"},
#else
      {u"/opt/tressik/TressikAdm", u"Tressikadm"},
      {u"/opt/tressik/TressikAdm.bin", u"Tressikadm"},
      {u"/opt/ABC.Tool.exe", u"Abc"},
      {u"/opt/tools.d/Admin", u"Admin"},
      {u"/opt/tools/aDMIN", u"admin"},
      {u"/opt/tools/\u00C9COLE", u"\u00C9cole"},
      {u"/opt/tools/.hidden", u""},
      {u"Relative", u"Relative"},
#endif
  };
  for (const TitleRow& row : rows) {
    // Compared as UTF-8 so that a mismatch prints as readable text.
    EXPECT_EQ(EncodeUtf8(ApplicationTitle(row.programPath, LatinLowerCase)), EncodeUtf8(row.title))
        << EncodeUtf8(row.programPath);
  }
}

// The last character's code decides: "/" (0x2F) and the digits lie above "." (0x2E) and get a full
// stop, while the blank, ")", "," and "-" lie below it and get none. A message that already ends
// in "." gets no second one, and an empty one stays empty.
TEST(AdminErrorBoxTest, FullStopOnlyAfterACharacterAboveTheFullStop) {
  const std::pair<std::u16string, std::u16string> rows[] = {
      {u"Stream write error", u"Stream write error."},
      {u"Cannot open file \"/a\". Permission denied",
       u"Cannot open file \"/a\". Permission denied."},
      {u"Ends in a digit 7", u"Ends in a digit 7."},
      {u"Ends in a slash /", u"Ends in a slash /."},
      {u"Already ends.", u"Already ends."},
      {u"Ends in a bracket (x)", u"Ends in a bracket (x)"},
      {u"Ends in a blank ", u"Ends in a blank "},
      {u"Ends in a comma,", u"Ends in a comma,"},
      {u"Ends in a dash -", u"Ends in a dash -"},
      {u"", u""},
  };
  for (const auto& [message, shown] : rows) {
    EXPECT_EQ(EncodeUtf8(ErrorBoxText(message)), EncodeUtf8(shown));
  }
}

// Four calls give three log entries, as the work that returns normally shows nothing. Exceptions
// without a message of the program's own get a fixed text, including a thrown int, which is no
// std::exception.
TEST(AdminErrorBoxTest, GuardShowsTheMessageOfAnyErrorAndNeverRaises) {
  TScriptedUi ui;
  EXPECT_TRUE(RunGuarded(ui, [] {}));
  EXPECT_FALSE(RunGuarded(ui, [] { throw EFCreateError(u"Cannot create file \"/l\". Denied"); }));
  EXPECT_FALSE(RunGuarded(ui, [] { throw std::bad_alloc(); }));
  EXPECT_FALSE(RunGuarded(ui, [] { throw 42; }));
  EXPECT_EQ(ui.Log(), (Log{"Error: Cannot create file \"/l\". Denied.", "Error: Out of memory.",
                           "Error: Unknown error."}));
}

// --- First show ---

TEST(AdminFormShowTest, ListNameBesideTheProgramWithItsExtensionReplaced) {
  // By the host's separators: "/" alone here, "\\" and ":" on Windows.
  const std::pair<std::u16string, std::u16string> rows[] = {
#ifdef _WIN32
      {u"C:\\Tressik\\TressikAdm.exe", u"C:\\Tressik\\TressikAdm.ini"},
      {u"C:\\Tressik\\TressikAdm", u"C:\\Tressik\\TressikAdm.ini"},
      {u"C:\\Tressik.d\\TressikAdm", u"C:\\Tressik.d\\TressikAdm.ini"},
      {u"C:\\Tressik\\TressikAdm.old.exe", u"C:\\Tressik\\TressikAdm.old.ini"},
      {u"C:\\x.y/Admin", u"C:\\x.ini"},
#else
      {u"/opt/tressik/TressikAdm", u"/opt/tressik/TressikAdm.ini"},
      {u"/opt/tressik/TressikAdm.bin", u"/opt/tressik/TressikAdm.ini"},
      {u"/opt/tressik.d/TressikAdm", u"/opt/tressik.d/TressikAdm.ini"},
      {u"/opt/tressik/TressikAdm.old.exe", u"/opt/tressik/TressikAdm.old.ini"},
      {u"/opt/C:\\x/Admin", u"/opt/C:\\x/Admin.ini"},
#endif
  };
  // Only the last extension is replaced, so TressikAdm.old.exe gives TressikAdm.old.ini, and a dot
  // in the folder's name does not count. What ends the folder differs by host: with "/" not a
  // separator on Windows, the last dot of C:\x.y/Admin is the one in x.y. The form keeps the name
  // even though no list is there.
  for (const auto& [program, list] : rows) {
    TFakeFiles files;
    files.programPath = program;
    TFakeListBox box;
    TScriptedUi ui;
    TForm1Handlers form(box, ui, files.Services());
    form.FormShow();
    EXPECT_EQ(EncodeUtf8(form.Fname), EncodeUtf8(list));
    EXPECT_EQ(box.Items().Count(), 0);
    EXPECT_FALSE(form.modified);
    EXPECT_TRUE(ui.Log().empty());
  }
}

struct ShowFixture {
  // The real file services with only the program's path replaced, so that the list name falls
  // inside a temporary folder.
  tressik::test::TempDir dir;
  TFakeListBox box;
  TScriptedUi ui;
  TFormServices services = TFormServices::System();
  ShowFixture() {
    // The function holds this fixture's address, also in the copy that a form receives, so the
    // fixture must stay in place and outlive the form.
    services.programPath = [this] { return U16(dir / "TressikAdm"); };
  }
};

TEST(AdminFormShowTest, LoadsAnExistingListAndIgnoresAMissingOneOrAFolder) {
  {
    ShowFixture f;
    tressik::test::WriteBytes(f.dir / "TressikAdm.ini", "/a=1\r\n\r\n/b=2\n");
    TForm1Handlers form(f.box, f.ui, f.services);
    form.FormShow();
    // CRLF and a bare LF both end a line, the empty line between the entries is kept, and the
    // break at the end adds no line of its own.
    EXPECT_EQ(f.box.Lines(), (Lines{u"/a=1", u"", u"/b=2"}));
    EXPECT_FALSE(form.modified);
  }
  {
    ShowFixture f;
    TForm1Handlers form(f.box, f.ui, f.services);
    form.FormShow();
    EXPECT_EQ(f.box.Items().Count(), 0);
    EXPECT_EQ(EncodeUtf8(form.Fname), f.dir / "TressikAdm.ini");
  }
  {
    ShowFixture f;
    // An empty file gives no lines at all, not one empty line.
    tressik::test::WriteBytes(f.dir / "TressikAdm.ini", "");
    TForm1Handlers form(f.box, f.ui, f.services);
    form.FormShow();
    EXPECT_EQ(f.box.Items().Count(), 0);
  }
  EXPECT_TRUE(ShowFixture().ui.Log().empty());
}

TEST(AdminFormShowTest, AListThatCannotBeOpenedRaisesTheOpenErrorAndLeavesTheListEmpty) {
  ShowFixture f;
  const std::string list = f.dir / "TressikAdm.ini";
  tressik::test::WriteBytes(list, "/a=1\r\n");
  // Held to the end of the test, so the open in FormShow meets it.
  const tressik::test::OfdLock writer(list, tressik::test::OfdLock::kExclusive);
  TForm1Handlers form(f.box, f.ui, f.services);
  EXPECT_FALSE(RunGuarded(f.ui, [&] { form.FormShow(); }));
  EXPECT_EQ(f.ui.Log(), (Log{"Error: Cannot open file \"" + list + "\". " +
                             EncodeUtf8(platform::ErrorText(platform::kSharingViolation)) + "."}));
  // The name is set although the load failed; a later save names this file in its refusal.
  EXPECT_EQ(EncodeUtf8(form.Fname), list);
  EXPECT_EQ(f.box.Items().Count(), 0);
  EXPECT_FALSE(form.modified);
}

// --- Add, Delete, Save, Close with scripted answers ---

struct EditRow {
  // Becomes part of the test's name, so it must be unique among the rows and hold only ASCII
  // letters, digits and underscores.
  const char* name;
  Lines lines;
  int selected;
  // Fills the answer queues before the handlers are built and act is called.
  std::function<void(TScriptedUi&)> script;
  std::function<void(TForm1Handlers&)> act;
  Lines expectedLines;
  int expectedSelected;
  bool expectedModified;
  Log expectedLog;
  // Reads of all paths together, failed ones included. Zero proves that a refused name was turned
  // down before its file was touched.
  int expectedReads;
};

// GoogleTest finds this by the argument's namespace, so it must stay in the same namespace as the
// row; without it a failing row would be printed as raw bytes.
void PrintTo(const EditRow& row, std::ostream* os) {
  *os << row.name;
}

class Edit : public ::testing::TestWithParam<EditRow> {};

TEST_P(Edit, Row) {
  const EditRow& row = GetParam();
  TFakeFiles files;
  files.digests[u"/d/a"] = {kDigestA};
  // Files there to digest, so that a refusal shows as no read at all.
  files.digests[u"/d/a=b.txt"] = {kDigestA};
  files.digests[u"/d/a="] = {kDigestA};
  // Fails from its first read on. The message has no full stop at its end, so the one in the
  // expected log comes from the error box.
  files.failures[u"/d/missing"] = {1, u"Cannot open file \"/d/missing\". Gone"};
  TFakeListBox box(row.lines, row.selected);
  TScriptedUi ui;
  row.script(ui);
  TForm1Handlers form(box, ui, files.Services());
  // The result is not checked here: an error shows up as an "Error:" entry in the log, which is
  // compared below.
  RunGuarded(ui, [&] { row.act(form); });
  EXPECT_EQ(box.Lines(), row.expectedLines);
  EXPECT_EQ(box.ItemIndex(), row.expectedSelected);
  EXPECT_EQ(form.modified, row.expectedModified);
  EXPECT_EQ(ui.Log(), row.expectedLog);
  int reads = 0;
  for (const auto& [path, count] : files.reads) reads += count;
  EXPECT_EQ(reads, row.expectedReads);
  // The cursor must be back also after an add whose digest raised.
  EXPECT_FALSE(ui.Busy());
}

// An entry is the path, "=" and the digest. This string is built at start-up and copied into the
// rows below, so it has to be defined above them; initialisation within a file follows the order
// of definition.
const std::u16string kLineA = std::u16string(u"/d/a=") + kDigestA;

// In the rows for adding, "Busy" and "Idle" appear only when a digest was tried. The file that
// cannot be opened therefore logs both before its error and counts one read, while a refused name
// logs the error straight after the pick and counts none.
const EditRow kEditRows[] = {
    {"AddCancelledChangesNothing",
     {u"x=1"},
     0,
     [](TScriptedUi& ui) { ui.picks = {std::nullopt}; },
     [](TForm1Handlers& f) { f.bAddClick(); },
     {u"x=1"},
     0,
     false,
     {"Pick -> cancelled"},
     0},
    {"AddAppendsPathDigestUnderTheBusyCursorSelectionKept",
     {u"x=1"},
     0,
     [](TScriptedUi& ui) { ui.picks = {u"/d/a"}; },
     [](TForm1Handlers& f) { f.bAddClick(); },
     {u"x=1", kLineA},
     0,
     true,
     {"Pick -> /d/a", "Busy", "Idle"},
     1},
    {"AddTwiceGivesTwoLines",
     {},
     -1,
     [](TScriptedUi& ui) {
       // One pick for each click. The same file is not merged with its earlier entry: it is read
       // again and gets a second line, hence two reads.
       ui.picks = {u"/d/a", u"/d/a"};
     },
     [](TForm1Handlers& f) {
       f.bAddClick();
       f.bAddClick();
     },
     {kLineA, kLineA},
     -1,
     true,
     {"Pick -> /d/a", "Busy", "Idle", "Pick -> /d/a", "Busy", "Idle"},
     2},
    // The entry's path part would end at the "=": every check would then report (or
    // digest) the file "/d/a". Refused before anything is read, the list unchanged.
    {"AddRefusesANameWithAnEqualsSign",
     {u"x=1"},
     0,
     [](TScriptedUi& ui) { ui.picks = {u"/d/a=b.txt"}; },
     [](TForm1Handlers& f) { f.bAddClick(); },
     {u"x=1"},
     0,
     false,
     {"Pick -> /d/a=b.txt",
      "Error: Cannot open file \"/d/a=b.txt\". The file name holds an equals sign."},
     0},
    {"AddRefusesANameEndingInAnEqualsSign",
     {},
     -1,
     [](TScriptedUi& ui) { ui.picks = {u"/d/a="}; },
     [](TForm1Handlers& f) { f.bAddClick(); },
     {},
     -1,
     false,
     {"Pick -> /d/a=", "Error: Cannot open file \"/d/a=\". The file name holds an equals sign."},
     0},
    // A line break in the name would end the entry there and make the rest an entry of
    // its own choosing: refused before anything is read.
    {"AddRefusesANameWithALineFeed",
     {u"x=1"},
     0,
     [](TScriptedUi& ui) { ui.picks = {u"/d/a\n/etc/shadow=0123"}; },
     [](TForm1Handlers& f) { f.bAddClick(); },
     {u"x=1"},
     0,
     false,
     {"Pick -> /d/a\\n/etc/shadow=0123",
      "Error: Cannot open file \"/d/a\\n/etc/shadow=0123\". The file name holds a line break."},
     0},
    {"AddRefusesANameWithACarriageReturn",
     {},
     -1,
     [](TScriptedUi& ui) { ui.picks = {u"/d/a\r"}; },
     [](TForm1Handlers& f) { f.bAddClick(); },
     {},
     -1,
     false,
     {"Pick -> /d/a\\r", "Error: Cannot open file \"/d/a\\r\". The file name holds a line break."},
     0},
    {"AddOfAFileThatCannotBeOpenedAddsNothing",
     {u"x=1"},
     -1,
     [](TScriptedUi& ui) { ui.picks = {u"/d/missing"}; },
     [](TForm1Handlers& f) { f.bAddClick(); },
     {u"x=1"},
     -1,
     false,
     {"Pick -> /d/missing", "Busy", "Idle", "Error: Cannot open file \"/d/missing\". Gone."},
     1},
    {"DeleteWithoutSelectionAsksNothing",
     {u"x=1", u"y=2"},
     -1,
     [](TScriptedUi&) {},
     [](TForm1Handlers& f) { f.bDelClick(); },
     {u"x=1", u"y=2"},
     -1,
     false,
     {},
     0},
    {"DeleteAnsweredNoChangesNothing",
     {u"x=1", u"y=2"},
     1,
     [](TScriptedUi& ui) { ui.yesNo = {false}; },
     [](TForm1Handlers& f) { f.bDelClick(); },
     {u"x=1", u"y=2"},
     1,
     false,
     {"YesNo: Delete hash? -> No"},
     0},
    {"DeleteAnsweredYesRemovesTheLineAndTheSelection",
     {u"x=1", u"y=2", u"z=3"},
     1,
     [](TScriptedUi& ui) { ui.yesNo = {true}; },
     [](TForm1Handlers& f) { f.bDelClick(); },
     {u"x=1", u"z=3"},
     -1,
     true,
     {"YesNo: Delete hash? -> Yes"},
     0},
    {"CloseButtonRequestsTheClose",
     {u"x=1"},
     -1,
     [](TScriptedUi&) {},
     [](TForm1Handlers& f) { f.BitBtn1Click(); },
     {u"x=1"},
     -1,
     false,
     {"Close"},
     0},
};

// Each row runs as a test of its own, named after its first field, so one failing row does not
// hide the others.
INSTANTIATE_TEST_SUITE_P(Rows, Edit, ::testing::ValuesIn(kEditRows),
                         [](const auto& info) { return std::string(info.param.name); });

// The system's own text for a file that is not there, in the host's words.
std::string NotFoundText() {
#ifdef _WIN32
  return EncodeUtf8(platform::ErrorText(2));  // ERROR_FILE_NOT_FOUND
#else
  // Written out in English, as the C library words ENOENT in its default locale.
  return "No such file or directory";
#endif
}

// The new line is scrolled into sight (a long list appends it below what shows) with the
// selection left where it was; an add that fails scrolls nowhere.
TEST(AdminAddTest, TheNewEntryIsScrolledIntoSightAndTheSelectionStays) {
  TFakeFiles files;
  files.digests[u"/d/a"] = {kDigestA};
  files.failures[u"/d/held"] = {1, u"Cannot open file \"/d/held\". Held"};
  TFakeListBox box({u"x=1", u"y=2", u"z=3"}, 1);
  TScriptedUi ui;
  ui.picks = {u"/d/a", u"/d/held"};
  TForm1Handlers form(box, ui, files.Services());
  EXPECT_TRUE(RunGuarded(ui, [&] { form.bAddClick(); }));
  EXPECT_EQ(box.madeVisible, std::vector<int>{3});
  EXPECT_EQ(box.ItemIndex(), 1);
  EXPECT_FALSE(RunGuarded(ui, [&] { form.bAddClick(); }));
  // Still the single entry of the first click: the add that failed asked for no scrolling.
  EXPECT_EQ(box.madeVisible, std::vector<int>{3});
  EXPECT_EQ(box.Lines(), (Lines{u"x=1", u"y=2", u"z=3", kLineA}));
}

TEST(AdminAddTest, AnOpenErrorOfTheRealDigestAddsNothingAndRestoresTheCursor) {
  tressik::test::TempDir dir;
  // This file is not created, so the system's own digest fails at the open. The blank in the name
  // must come through unchanged in both the pick and the message.
  const std::string typed = dir / "not there";
  TFakeListBox box({u"x=1"});
  TScriptedUi ui;
  ui.picks = {U16(typed)};
  TForm1Handlers form(box, ui, TFormServices::System());
  EXPECT_FALSE(RunGuarded(ui, [&] { form.bAddClick(); }));
  EXPECT_EQ(ui.Log(), (Log{"Pick -> " + typed, "Busy", "Idle",
                           "Error: Cannot open file \"" + typed + "\". " + NotFoundText() + "."}));
  EXPECT_EQ(box.Lines(), Lines{u"x=1"});
  EXPECT_FALSE(form.modified);
}

TEST(AdminAddTest, TheRealDigestMatchesMd5sum) {
  tressik::test::TempDir dir;
  const std::string path = dir / "data-1.bin";
  // 300000 bytes are 4687 whole MD5 blocks of 64 bytes and 32 bytes more, so the digest also has
  // to handle a partly filled last block.
  tressik::test::WriteBytes(path, tressik::test::PatternBytes(300000));
  TFakeListBox box;
  TScriptedUi ui;
  ui.picks = {U16(path)};
  TForm1Handlers form(box, ui, TFormServices::System());
  form.bAddClick();
  // The expected digest comes from Md5sumOf rather than from the handler's own path, so the two
  // results check each other.
  EXPECT_EQ(box.Lines(), Lines{U16(path + "=" + tressik::test::Md5sumOf(path))});
}

// --- Save and the close question, on real files ---

// No write bit for anyone: the save refuses such a list also when the tests run as root.
void MakeReadOnly(const std::string& path) {
  // Without an option, permissions() replaces all the bits, which leaves mode 0444.
  std::filesystem::permissions(path, std::filesystem::perms::owner_read |
                                         std::filesystem::perms::group_read |
                                         std::filesystem::perms::others_read);
}

// A list never loaded is saved in the locale's charset, with EF BB BF when that is UTF-8.
std::string NewListBytes(const std::string& text) {
  // In a UTF-8 locale "/a=1" and its CRLF become EF BB BF 2F 61 3D 31 0D 0A. The texts passed here
  // are plain ASCII, so only the mark depends on the locale.
  return (platform::LocaleIsUtf8() ? "\xEF\xBB\xBF" : "") + text;
}

struct SaveFixture {
  // Members are built in the order they are declared: the list's name needs the folder, and the
  // form at the end needs the box, the answers and the files.
  tressik::test::TempDir dir;
  std::string list = dir / "TressikAdm.ini";
  TFakeListBox box{{u"/a=1", u"/b=2"}};
  TScriptedUi ui;
  TFakeFiles files;
  TForm1Handlers form{box, ui, files.Services()};
  // The name is set by hand and FormShow is not run. A save then writes over a list already on
  // disk without asking whether another program changed it, which the close rows rely on.
  SaveFixture() { form.Fname = U16(list); }
};

TEST(AdminSaveTest, SaveAlwaysWritesAndClearsModified) {
  SaveFixture f;
  f.form.BitBtn2Click();  // nothing changed: written anyway
  // Both lines end in CRLF, the last one too.
  EXPECT_EQ(tressik::test::ReadBytes(f.list), NewListBytes("/a=1\r\n/b=2\r\n"));
  f.form.modified = true;
  f.form.BitBtn2Click();
  EXPECT_FALSE(f.form.modified);
  // The second save met a file on disk that the first one had written, and no question was asked
  // about it.
  EXPECT_TRUE(f.ui.Log().empty());
}

TEST(AdminSaveTest, AFailedSaveKeepsLinesFileAndModified) {
  SaveFixture f;
  tressik::test::WriteBytes(f.list, "old\r\n");
  MakeReadOnly(f.list);  // the save checks the bits itself, root too
  f.form.modified = true;
  EXPECT_FALSE(RunGuarded(f.ui, [&] { f.form.BitBtn2Click(); }));
  // Stops the test here when the count is wrong, as the next check reads entry 0.
  ASSERT_EQ(f.ui.Log().size(), 1u);
  // rfind with position 0 tests only the beginning; the reason that follows is the host's own
  // wording.
  EXPECT_EQ(f.ui.Log()[0].rfind("Error: Cannot create file \"" + f.list + "\". ", 0), 0u)
      << f.ui.Log()[0];
  EXPECT_TRUE(f.form.modified);
  EXPECT_EQ(f.box.Lines(), (Lines{u"/a=1", u"/b=2"}));
  EXPECT_EQ(tressik::test::ReadBytes(f.list), "old\r\n");
}

// One way through the close question, with a file holding "old" on disk beforehand, so that both a
// save and the lack of one can be seen in its bytes.
struct CloseRow {
  const char* name;
  bool modified;
  std::deque<TAnswer> answers;
  bool readOnlyList;
  bool expectedCanClose;
  bool expectedModified;
  const char* expectedFile;  // nullptr: the file was left alone
  // Beginnings of the log entries, not whole ones, as the text of a failed save ends in the host's
  // words.
  Log expectedDialog;
};

void PrintTo(const CloseRow& row, std::ostream* os) {
  *os << row.name;
}

class CloseQuery : public ::testing::TestWithParam<CloseRow> {};

TEST_P(CloseQuery, Row) {
  const CloseRow& row = GetParam();
  SaveFixture f;
  tressik::test::WriteBytes(f.list, "old\r\n");
  if (row.readOnlyList) MakeReadOnly(f.list);
  f.form.modified = row.modified;
  f.ui.yesNoCancel = row.answers;
  bool canClose = false;
  const bool ended = RunGuarded(f.ui, [&] {
    // Starts as true, as a toolkit would pass it, so a false at the end was set by the handler.
    canClose = true;
    f.form.FormCloseQuery(canClose);
  });
  EXPECT_EQ(ended && canClose, row.expectedCanClose);
  // Checked apart from the result of the guard: when the save raises, the handler must have set
  // the flag to false before the exception left it, or a caller that reads only the flag would
  // close the window.
  EXPECT_EQ(canClose, row.expectedCanClose);
  EXPECT_EQ(f.form.modified, row.expectedModified);
  EXPECT_EQ(tressik::test::ReadBytes(f.list),
            row.expectedFile ? NewListBytes(row.expectedFile) : "old\r\n");
  // The sizes must agree before the loop, which reads the log by the index of the expected
  // entries.
  ASSERT_EQ(f.ui.Log().size(), row.expectedDialog.size());
  for (size_t i = 0; i < row.expectedDialog.size(); ++i) {
    EXPECT_EQ(f.ui.Log()[i].rfind(row.expectedDialog[i], 0), 0u) << f.ui.Log()[i];
  }
}

// Answering No allows the close but leaves modified true, as nothing was saved. With Yes and a
// read-only list the error follows the question, the window stays and the old bytes remain.
const CloseRow kCloseRows[] = {
    {"UnmodifiedClosesWithoutAQuestion", false, {}, false, true, false, nullptr, {}},
    {"YesSavesAndCloses",
     true,
     {TAnswer::kYes},
     false,
     true,
     false,
     "/a=1\r\n/b=2\r\n",
     {"YesNoCancel: Save modification? -> Yes"}},
    {"NoClosesWithoutSaving",
     true,
     {TAnswer::kNo},
     false,
     true,
     true,
     nullptr,
     {"YesNoCancel: Save modification? -> No"}},
    {"CancelKeepsTheWindow",
     true,
     {TAnswer::kCancel},
     false,
     false,
     true,
     nullptr,
     {"YesNoCancel: Save modification? -> Cancel"}},
    {"YesWithAFailingSaveKeepsTheWindow",
     true,
     {TAnswer::kYes},
     true,
     false,
     true,
     nullptr,
     {"YesNoCancel: Save modification? -> Yes", "Error: Cannot create file \""}},
};

INSTANTIATE_TEST_SUITE_P(Rows, CloseQuery, ::testing::ValuesIn(kCloseRows),
                         [](const auto& info) { return std::string(info.param.name); });

// --- A list the window could not read is never replaced ---

struct UnreadRow {
  // Also the name of the test, under the same limits as in the rows above.
  const char* name;
  std::string bytes;
  bool lockedAtStart;  // held by a writer while the window opens, free afterwards
};

void PrintTo(const UnreadRow& row, std::ostream* os) {
  *os << row.name;
}

class UnreadList : public ::testing::TestWithParam<UnreadRow> {};

// Save and the close question's Yes show the create error and write nothing, also once
// the list could be read again: the lines in the window are not the list.
TEST_P(UnreadList, SaveAndCloseYesRefuseAndChangeNothing) {
  const UnreadRow& row = GetParam();
  ShowFixture f;
  const std::string list = f.dir / "TressikAdm.ini";
  tressik::test::WriteBytes(list, row.bytes);
  TForm1Handlers form(f.box, f.ui, f.services);
  {
    // The lock ends with this block. The refusals below then come from the failed load that the
    // form remembers, not from a file that is still held.
    std::optional<tressik::test::OfdLock> writer;
    if (row.lockedAtStart) writer.emplace(list, tressik::test::OfdLock::kExclusive);
    EXPECT_FALSE(RunGuarded(f.ui, [&] { form.FormShow(); }));
  }
  // Gives the window a line that is not on disk, so a save that went through would change the
  // bytes compared at the end.
  f.box.Add(u"/new=0123456789ABCDEF0123456789ABCDEF");
  form.modified = true;
  const std::string refused = "Error: Cannot create file \"" + list +
                              "\". The list could not be read when the window opened.";
  EXPECT_FALSE(RunGuarded(f.ui, [&] { form.BitBtn2Click(); }));
  f.ui.yesNoCancel = {TAnswer::kYes};
  // True beforehand, so the false expected after the refused save must come from the handler.
  bool canClose = true;
  EXPECT_FALSE(RunGuarded(f.ui, [&] { form.FormCloseQuery(canClose); }));
  EXPECT_FALSE(canClose);
  EXPECT_TRUE(form.modified);
  EXPECT_EQ(tressik::test::ReadBytes(list), row.bytes);
  // Four entries in order: the load's error, the refused save, the close question and the refusal
  // after its Yes.
  ASSERT_EQ(f.ui.Log().size(), 4u);
  // Only the beginning is fixed, as the reason differs from row to row.
  EXPECT_EQ(f.ui.Log()[0].rfind("Error: Cannot ", 0), 0u) << f.ui.Log()[0];
  EXPECT_EQ(f.ui.Log()[1], refused);
  EXPECT_EQ(f.ui.Log()[2], "YesNoCancel: Save modification? -> Yes");
  EXPECT_EQ(f.ui.Log()[3], refused);
}

// The length 16 counts 6 bytes of the first line, 4 zero bytes and 6 of the second; without it the
// string would end at the first zero, after 6 bytes. In the last row E9 opens a three-byte UTF-8
// sequence, but "=" is no continuation byte, so the text after the mark cannot be decoded.
const UnreadRow kUnreadRows[] = {
    {"HeldByAWriter", "/a=1\r\n/b=2\r\n", true},
    {"NulInTheText", std::string("/a=1\r\n\0\0\0\0/b=2\r\n", 16), false},
    {"InvalidUtf8AfterTheMark", "\xEF\xBB\xBF/caf\xE9=1\r\n", false},
};

INSTANTIATE_TEST_SUITE_P(Rows, UnreadList, ::testing::ValuesIn(kUnreadRows),
                         [](const auto& info) { return std::string(info.param.name); });

// The opposite of the rows above: a list that was not there is no failed read, so the save may
// create it and asks nothing.
TEST(AdminUnreadListTest, AListMissingAtStartIsCreatedBySave) {
  ShowFixture f;
  TForm1Handlers form(f.box, f.ui, f.services);
  form.FormShow();
  f.box.Add(u"/a=1");
  form.BitBtn2Click();
  EXPECT_EQ(tressik::test::ReadBytes(f.dir / "TressikAdm.ini"), NewListBytes("/a=1\r\n"));
  EXPECT_TRUE(f.ui.Log().empty());
}

// --- Another program's changes are never discarded without a question ---

// No is its default button: Enter never writes over the other program's change.
const char kChanged[] =
    "YesNo (No by default): File changed by another program: \\r\\n{list}\\r\\nSave anyway?";

std::string WithList(std::string text, const std::string& list) {
  // The placeholder is six characters long and must be in the text; otherwise find gives npos and
  // replace raises out_of_range.
  text.replace(text.find("{list}"), 6, list);
  return text;
}

// What another program does to the list between the first show and the save.
struct ChangeRow {
  const char* name;
  // False lets the window open without a list, so that its later appearance is the change.
  bool existsAtStart;
  std::function<void(const std::string& list)> change;
};

void PrintTo(const ChangeRow& row, std::ostream* os) {
  *os << row.name;
}

const std::string kListAtStart = "/a=1\r\n";

// The same bytes again, with the times the file had: only the file it is differs.
void ReplaceBySameBytes(const std::string& list) {
  // The times are read before anything is written. The second file is made while the first still
  // exists, so the two cannot share an identity, and the rename then puts it under the list's
  // name. Size, bytes and modification time give no hint of the change.
  const tressik::test::FileTimes times = tressik::test::GetFileTimes(list);
  tressik::test::WriteBytes(list + ".new", kListAtStart);
  tressik::test::SetFileTimes(list + ".new", times);
  std::filesystem::rename(list + ".new", list);
}

// Each row leaves a different trace: another size, another time, another file under the name, no
// file, or a file where there was none.
const ChangeRow kChangeRows[] = {
    {"AppendedByAScript", true,
     [](const std::string& list) { tressik::test::WriteBytes(list, kListAtStart + "/b=2\r\n"); }},
    {"RewrittenInPlaceSameSize", true,
     [](const std::string& list) {
       tressik::test::FileTimes times = tressik::test::GetFileTimes(list);
       // Six bytes, as many as the list had at the start, so the size does not give the change
       // away.
       tressik::test::WriteBytes(list, "/c=3\r\n");
       times.mtimeSec += 5;  // a later time, whatever the file system's clock step
       tressik::test::SetFileTimes(list, times);
     }},
    {"ReplacedByAnotherFileSameBytesSameTime", true, ReplaceBySameBytes},
    {"Deleted", true, [](const std::string& list) { std::filesystem::remove(list); }},
    {"CreatedWhileMissingAtStart", false,
     [](const std::string& list) { tressik::test::WriteBytes(list, "/other=1\r\n"); }},
};

class ChangedOnDisk : public ::testing::TestWithParam<ChangeRow> {
 protected:
  // The window shown on the list (or on none), an entry added, then the other program's
  // change; the list's bytes right after that change.
  std::string ShowEditAndChange() {
    // The order matters: the list must be there before FormShow, which takes note of it, and the
    // change must come after.
    if (GetParam().existsAtStart) tressik::test::WriteBytes(FList, kListAtStart);
    FForm.FormShow();
    FFixture.box.Add(u"/new=1");
    FForm.modified = true;
    GetParam().change(FList);
    // The marker keeps a missing file apart from an empty one, so the row that deletes the list
    // can check that it was not created again.
    return std::filesystem::exists(FList) ? tressik::test::ReadBytes(FList) : "<none>";
  }
  std::string OnDisk() const {
    return std::filesystem::exists(FList) ? tressik::test::ReadBytes(FList) : "<none>";
  }
  // The window's lines replace the file as a whole: the other program's lines are not merged in.
  // With a list at the start that is /a=1 and /new=1, otherwise /new=1 alone.
  std::string SavedByTheWindow() const {
    // A list without a mark is saved in the locale's charset, as one never loaded.
    return NewListBytes((GetParam().existsAtStart ? kListAtStart : std::string()) + "/new=1\r\n");
  }

  // Declared before the form, which refers to its box and its answers. Each test gets a new
  // fixture and with it an empty log and a folder of its own.
  ShowFixture FFixture;
  std::string FList = FFixture.dir / "TressikAdm.ini";
  TForm1Handlers FForm{FFixture.box, FFixture.ui, FFixture.services};
};

TEST_P(ChangedOnDisk, SaveAsksAndNoWritesNothing) {
  const std::string theirs = ShowEditAndChange();
  FFixture.ui.yesNo = {false};
  FForm.BitBtn2Click();
  EXPECT_EQ(FFixture.ui.Log(), Log{WithList(kChanged, FList) + " -> No"});
  // The other program's version is untouched; in the row that deletes the list there is still no
  // file.
  EXPECT_EQ(OnDisk(), theirs);
  EXPECT_TRUE(FForm.modified);
}

TEST_P(ChangedOnDisk, SaveAnsweredYesWritesAndAsksNoMoreAfterwards) {
  ShowEditAndChange();
  FFixture.ui.yesNo = {true};
  FForm.BitBtn2Click();
  EXPECT_EQ(OnDisk(), SavedByTheWindow());
  EXPECT_FALSE(FForm.modified);
  // The file is now what this window wrote: the next save asks nothing.
  FForm.BitBtn2Click();
  // One entry for two saves. The queue was empty by the second, so another question would have
  // shown up here as UNSCRIPTED.
  EXPECT_EQ(FFixture.ui.Log(), Log{WithList(kChanged, FList) + " -> Yes"});
}

TEST_P(ChangedOnDisk, CloseYesThenNoKeepsTheWindowAndWritesNothing) {
  const std::string theirs = ShowEditAndChange();
  FFixture.ui.yesNoCancel = {TAnswer::kYes};
  FFixture.ui.yesNo = {false};
  // Starts as true, so the false below shows that a No to the second question also stops the
  // close.
  bool canClose = true;
  FForm.FormCloseQuery(canClose);
  EXPECT_FALSE(canClose);
  EXPECT_TRUE(FForm.modified);
  EXPECT_EQ(OnDisk(), theirs);
  EXPECT_EQ(FFixture.ui.Log(),
            (Log{"YesNoCancel: Save modification? -> Yes", WithList(kChanged, FList) + " -> No"}));
}

TEST_P(ChangedOnDisk, CloseYesThenYesSavesAndCloses) {
  ShowEditAndChange();
  FFixture.ui.yesNoCancel = {TAnswer::kYes};
  FFixture.ui.yesNo = {true};
  // Starts as false, so the handler has to set it to true itself once the save has gone through.
  bool canClose = false;
  FForm.FormCloseQuery(canClose);
  EXPECT_TRUE(canClose);
  EXPECT_EQ(OnDisk(), SavedByTheWindow());
}

INSTANTIATE_TEST_SUITE_P(Rows, ChangedOnDisk, ::testing::ValuesIn(kChangeRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AdminChangedOnDiskTest, ItsOwnSavesAndAnUntouchedListAskNothing) {
  for (const bool existsAtStart : {true, false}) {
    ShowFixture f;
    const std::string list = f.dir / "TressikAdm.ini";
    if (existsAtStart) tressik::test::WriteBytes(list, kListAtStart);
    TForm1Handlers form(f.box, f.ui, f.services);
    form.FormShow();
    // Writes the list as it was loaded, or creates an empty one where none was. The form must take
    // the file it has just written as the known state, or the next save would ask.
    form.BitBtn2Click();
    f.box.Add(u"/b=2");
    form.BitBtn2Click();
    // The line was added to the box directly, past the handlers, and the save before cleared the
    // flag; without setting it here the close would ask nothing.
    form.modified = true;
    f.ui.yesNoCancel = {TAnswer::kYes};
    bool canClose = false;
    form.FormCloseQuery(canClose);
    EXPECT_TRUE(canClose);
    // The only entry is the close question, so none of the three saves took the window's own
    // writing for another program's change.
    EXPECT_EQ(f.ui.Log(), Log{"YesNoCancel: Save modification? -> Yes"}) << existsAtStart;
  }
}

}  // namespace
}  // namespace tressik::admin
