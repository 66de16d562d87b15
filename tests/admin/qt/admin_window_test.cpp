// The real window under Qt's offscreen platform: its layout at 96 dpi, the real message
// boxes answered by key, the real file dialog given a typed path, a UTF-16BE list saved
// byte for byte, an add failure and a list unreadable at start as their boxes show them,
// and the busy cursor. What the session decides is checked without widgets
// (tests/admin/admin_session_test.cpp).

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QCompleter>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "FormLayout.h"
#include "MessageBoxes.h"
#include "QtFormShell.h"
#include "QtProgressArea.h"
#include "TestSupport.h"
#include "TextConvert.h"
#include "UMain.h"
#include "Utf8.h"
#include "WindowDriver.h"

namespace tressik::admin {
namespace {

using test::TWindowDriver;
using Lines = std::vector<std::u16string>;

// Turns the byte strings that paths and digests come in into the UTF-16 that the list's lines are
// compared in.
std::u16string U16(const std::string& text) {
  return DecodeUtf8Lenient(text);
}

// A window whose program file is <folder>/TressikAdm, so its list is TressikAdm.ini there.
struct WindowFixture {
  // The order of these members matters: list is built from dir, and form, declared last, is
  // destroyed first, while the folder its programPath service names is still there.
  tressik::test::TempDir dir;
  std::string list = dir / "TressikAdm.ini";
  std::unique_ptr<TForm1> form;

  // Whatever services a test passes in, programPath is replaced, so the window looks for its list
  // in this test's own folder. The lambda keeps this, so the fixture has to stay where it was
  // built. Constructing it does not read the list yet: tests write or lock the file afterwards and
  // then call ShowFirst().
  explicit WindowFixture(TFormServices services = TFormServices::System()) {
    services.programPath = [this] { return U16(dir / "TressikAdm"); };
    form = std::make_unique<TForm1>(std::move(services));
  }
  // Reads the lines from the model rather than from the painted widget, so rows scrolled out of
  // view count too. An empty line comes back as an empty string and keeps its place.
  Lines Shown() const {
    Lines lines;
    const QAbstractItemModel& model = *form->ListBox1->model();
    for (int row = 0; row < model.rowCount(); ++row) {
      lines.push_back(ToU16(model.data(model.index(row, 0)).toString()));
    }
    return lines;
  }
  // In a single-selection view, making a row current also selects it, which is what the Delete
  // button goes by.
  void Select(int row) { form->ListBox1->setCurrentIndex(form->ListBox1->model()->index(row, 0)); }
};

// --- The window as the layout gives it ---

TEST(AdminWindowTest, LayoutAtNinetySixDpi) {
  WindowFixture f;
  f.form->ShowFirst();
  TForm1& form = *f.form;
  // An assertion rather than an expectation: the rectangles below are pixel figures that hold at
  // 96 dpi alone, and at another density each of them would fail for no useful reason.
  ASSERT_EQ(form.logicalDpiX(), 96);
  EXPECT_EQ(form.windowTitle().toStdString(), "Orvalde Backup files check administration");
  EXPECT_EQ(form.size(), QSize(635, 299));
  EXPECT_EQ(form.GroupBox1->geometry(), QRect(0, 0, 635, 266));
  EXPECT_EQ(form.GroupBox1->title(), QString());
  // The list sits inside the group box with 2 pixels free left, right and below and 15 above: 635
  // - 4 = 631 wide, 266 - 15 - 2 = 249 high.
  EXPECT_EQ(form.ListBox1->geometry(), QRect(2, 15, 631, 249));
  EXPECT_EQ(form.Panel1->geometry(), QRect(0, 266, 635, 33));
  EXPECT_EQ(form.bAdd->geometry(), QRect(0, 0, 75, 33));
  EXPECT_EQ(form.bDel->geometry(), QRect(75, 0, 110, 33));
  EXPECT_EQ(form.bCheck->geometry(), QRect(185, 0, 107, 33));
  // Save and Close count from the right edge: 635 - 75 = 560 for Close, and 75 further left, 485,
  // for Save.
  EXPECT_EQ(form.BitBtn2->geometry(), QRect(485, 0, 75, 33));
  EXPECT_EQ(form.BitBtn1->geometry(), QRect(560, 0, 75, 33));

  // Centred on the screen's work area.
  const QRect area = form.screen()->availableGeometry();
  // One pixel of slack, because halving an odd width or height such as 635 or 299 has to round.
  EXPECT_LE((form.frameGeometry().center() - area.center()).manhattanLength(), 1);

  // Resized: the list grows, the bar keeps its height, the buttons hold to their edges.
  form.resize(900, 500);
  // The bar keeps 33 of the 500 pixels, so the group box is 467 high and the list 467 - 15 - 2 =
  // 450. The width follows the same way: 900 - 4 = 896.
  EXPECT_EQ(form.ListBox1->geometry(), QRect(2, 15, 896, 450));
  EXPECT_EQ(form.Panel1->geometry(), QRect(0, 467, 900, 33));
  EXPECT_EQ(form.bCheck->geometry(), QRect(185, 0, 107, 33));
  EXPECT_EQ(form.BitBtn2->geometry(), QRect(750, 0, 75, 33));
  EXPECT_EQ(form.BitBtn1->geometry(), QRect(825, 0, 75, 33));
}

// Made as small as it will go, the window keeps the five buttons side by side, none
// over another, and the list in sight above them.
TEST(AdminWindowTest, AMinimumSizeKeepsTheButtonsApart) {
  WindowFixture f;
  f.form->ShowFirst();
  TForm1& form = *f.form;
  form.resize(100, 20);
  EXPECT_EQ(form.size(), QSize(kMinimumClientSize.width, kMinimumClientSize.height));
  EXPECT_EQ(form.size(), QSize(442, 67));
  const QPushButton* const inOrder[] = {form.bAdd, form.bDel, form.bCheck, form.BitBtn2,
                                        form.BitBtn1};
  for (size_t i = 1; i < std::size(inOrder); ++i) {
    EXPECT_LE(inOrder[i - 1]->geometry().right(), inOrder[i]->geometry().left() - 1) << i;
  }
  EXPECT_EQ(form.BitBtn1->geometry().right(), form.width() - 1);
  EXPECT_GE(form.ListBox1->height(), 13 + 4);
}

// The boxes' title follows the program file's name, lowered by Qt's Unicode lower case.
TEST(AdminWindowTest, BoxTitleFromTheProgramNameInUnicodeLowerCase) {
  const std::pair<std::u16string, std::u16string> rows[] = {
      {u"/opt/tools/TressikAdm", u"Tressikadm"},
      {u"/opt/tools/\u00C9COLE.Tool", u"\u00C9cole"},
      {u"/opt/tools/\u041F\u0420\u0418\u0412\u0415\u0422", u"\u041F\u0440\u0438\u0432\u0435\u0442"},
  };
  for (const auto& [path, title] : rows) {
    TFormServices services = TFormServices::System();
    services.programPath = [program = path] { return program; };
    const TForm1 form(std::move(services));
    EXPECT_EQ(EncodeUtf8(form.Session().Title()), EncodeUtf8(title)) << EncodeUtf8(path);
  }
}

TEST(AdminWindowTest, ControlsCaptionsFocusAndTabOrder) {
  WindowFixture f;
  // A line far wider than the list: cut at the right edge, never scrolled to.
  tressik::test::WriteBytes(f.list, "/" + std::string(3000, 'x') + "=1\r\n/b=2\r\n");
  f.form->ShowFirst();
  f.Select(0);
  // Right and End would move a view sideways if it had anywhere to go; the check further down that
  // the horizontal range is 0 comes after both keys.
  QTest::keyClick(f.form->ListBox1, Qt::Key_Right);
  QTest::keyClick(f.form->ListBox1, Qt::Key_End);
  TForm1& form = *f.form;
  EXPECT_EQ(form.focusWidget(), form.ListBox1);

  // The focus chain is a ring through all the widgets of the window, including hidden ones and
  // ones that Tab skips. The walk starts at the list, keeps what Tab would really stop at, and
  // ends when it is back at the list; do-while is needed because the start is also the end.
  std::vector<QWidget*> chain;
  QWidget* at = form.ListBox1;
  do {
    if ((at->focusPolicy() & Qt::TabFocus) != 0 && at->isVisible()) chain.push_back(at);
    at = at->nextInFocusChain();
  } while (at != form.ListBox1);
  // The Tab order is not the order on screen: from the list it goes to Close, the rightmost
  // button, then Delete, Add, Save and Verify.
  EXPECT_EQ(chain, (std::vector<QWidget*>{form.ListBox1, form.BitBtn1, form.bDel, form.bAdd,
                                          form.BitBtn2, form.bCheck}));

  const std::pair<QPushButton*, const char*> buttons[] = {
      {form.bAdd, "Add file"}, {form.bDel, "Delete hash code"}, {form.bCheck, "Verify hash codes"},
      {form.BitBtn2, "Save"},  {form.BitBtn1, "Close"},
  };
  for (const auto& [button, caption] : buttons) {
    EXPECT_EQ(button->text().toStdString(), caption);
    // With neither default nor autoDefault set, Enter pressed in the list cannot set off a button.
    EXPECT_FALSE(button->isDefault()) << caption;
    EXPECT_FALSE(button->autoDefault()) << caption;
    EXPECT_TRUE(button->shortcut().isEmpty()) << caption;  // no access key
    // What a screen reader is told must be the caption too. The query may give null, so it is
    // asserted before it is used.
    const QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name).toStdString(), caption);
  }
  EXPECT_EQ(form.ListBox1->selectionMode(), QAbstractItemView::SingleSelection);
  EXPECT_EQ(form.ListBox1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_EQ(form.ListBox1->editTriggers(), QAbstractItemView::NoEditTriggers);
  EXPECT_EQ(form.ListBox1->horizontalScrollBar()->maximum(), 0);
  EXPECT_EQ(form.palette().color(QPalette::Window), form.palette().color(QPalette::Button));
  EXPECT_EQ(form.contextMenuPolicy(), Qt::DefaultContextMenu);
  // The file dialog is already a child of the window although Add was never clicked.
  EXPECT_EQ(form.findChildren<QFileDialog*>().size(), 1);
}

// --- The message boxes, answered by key ---

TEST(AdminWindowTest, DeleteQuestionAnsweredByKey) {
  struct Row {
    int key;
    bool deleted;
  };
  // Escape has to count as No, and Enter takes the default button, Yes. Each row gets a fresh
  // window and list, so one answer cannot affect the next.
  const Row rows[] = {
      {Qt::Key_N, false}, {Qt::Key_Escape, false}, {Qt::Key_Y, true}, {Qt::Key_Return, true}};
  for (const Row& row : rows) {
    WindowFixture f;
    tressik::test::WriteBytes(f.list, "/a=1\r\n/b=2\r\n/c=3\r\n");
    f.form->ShowFirst();
    f.Select(1);
    TWindowDriver driver;
    driver.AnswerBox(row.key);
    driver.Run([&] { QTest::mouseClick(f.form->bDel, Qt::LeftButton); });
    ASSERT_EQ(driver.Seen().size(), 1u);
    // The driver's record of a box reads title|icon|text|buttons|default button, with the buttons
    // separated by commas; a line break in the text is written as a backslash and n.
    EXPECT_EQ(driver.Seen()[0], "Confirm|question|Delete hash?|&No,&Yes|&Yes");
    EXPECT_EQ(f.Shown(),
              row.deleted ? (Lines{u"/a=1", u"/c=3"}) : (Lines{u"/a=1", u"/b=2", u"/c=3"}))
        << row.key;
    EXPECT_EQ(f.form->Handlers().modified, row.deleted);
    // After a deletion nothing is selected, so a second click asks nothing.
    const bool selected = f.form->ListBox1->selectionModel()->hasSelection();
    EXPECT_EQ(selected, !row.deleted);
  }
}

// "/a=1" CR LF in UTF-16 little-endian with its mark.
const std::string kUtf16List("\xFF\xFE/\0a\0=\0\x31\0\r\0\n\0", 14);

TEST(AdminWindowTest, CloseQuestionAnsweredByKey) {
  struct Row {
    int key;
    bool closed;
    bool saved;
  };
  // Escape means Cancel: the window stays and nothing is written. No closes without writing, and
  // Yes or Enter writes first and then closes.
  const Row rows[] = {{Qt::Key_Escape, false, false},
                      {Qt::Key_N, true, false},
                      {Qt::Key_Return, true, true},
                      {Qt::Key_Y, true, true}};
  for (const Row& row : rows) {
    WindowFixture f;
    tressik::test::WriteBytes(f.list, kUtf16List);
    f.form->ShowFirst();
    f.Select(0);
    TWindowDriver driver;
    driver.AnswerBox(Qt::Key_Y);  // "Delete hash?"
    driver.AnswerBox(row.key);    // "Save modification?"
    // Both clicks belong to one run: the deletion makes the list modified, and that is what makes
    // Close ask. The answers are lined up in the order in which the two questions come.
    driver.Run([&] {
      QTest::mouseClick(f.form->bDel, Qt::LeftButton);
      QTest::mouseClick(f.form->BitBtn1, Qt::LeftButton);
    });
    ASSERT_EQ(driver.Seen().size(), 2u);
    EXPECT_EQ(driver.Seen()[1], "Confirm|question|Save modification?|&No,&Yes,Cancel|&Yes");
    EXPECT_EQ(!f.form->isVisible(), row.closed) << row.key;
    // The only line was deleted, so a saved list is just the two bytes FF FE: the encoding's mark
    // outlives the last line. Without a save all 14 bytes are still there.
    EXPECT_EQ(tressik::test::ReadBytes(f.list),
              row.saved ? std::string("\xFF\xFE", 2) : kUtf16List);
    // Only a save clears the flag; closing with No leaves it set.
    EXPECT_EQ(f.form->Handlers().modified, !row.saved);
  }
}

// The question about another program's change has No as its default: Enter writes
// nothing over that change, and the edits stay unsaved.
TEST(AdminWindowTest, EnterOnTheChangedListQuestionWritesNothing) {
  WindowFixture f;
  tressik::test::WriteBytes(f.list, "/a=1\r\n/b=2\r\n");
  f.form->ShowFirst();
  f.Select(0);
  // Another program writes the list after the window read it.
  const std::string theirs = "/a=1\r\n/b=2\r\n/c=3\r\n";
  tressik::test::WriteBytes(f.list, theirs);
  TWindowDriver driver;
  driver.AnswerBox(Qt::Key_Y);       // "Delete hash?"
  driver.AnswerBox(Qt::Key_Return);  // "File changed by another program: ..."
  driver.Run([&] {
    QTest::mouseClick(f.form->bDel, Qt::LeftButton);
    QTest::mouseClick(f.form->BitBtn2, Qt::LeftButton);
  });
  ASSERT_EQ(driver.Seen().size(), 2u);
  EXPECT_EQ(driver.Seen()[1], "Confirm|question|File changed by another program: \\n" + f.list +
                                  "\\nSave anyway?|&No,&Yes|&No");
  EXPECT_EQ(tressik::test::ReadBytes(f.list), theirs);
  EXPECT_TRUE(f.form->Handlers().modified);
}

// No list file exists here. The window then starts empty and without a box, and counts as
// unmodified.
TEST(AdminWindowTest, CloseWithoutChangesAsksNothing) {
  WindowFixture f;
  f.form->ShowFirst();
  TWindowDriver driver;
  driver.Run([&] { EXPECT_TRUE(f.form->close()); });
  EXPECT_FALSE(f.form->isVisible());
  EXPECT_TRUE(driver.Seen().empty());
}

// --- The file dialog and the digest ---

TEST(AdminWindowTest, AddThroughATypedPathOfferedAgainNextTime) {
  WindowFixture f;
  const std::string data = f.dir / "data-1.bin";
  tressik::test::WriteBytes(data, tressik::test::PatternBytes(200000, 3));
  f.form->ShowFirst();
  TWindowDriver driver;
  driver.AnswerFileDialog(data);
  driver.Run([&] { QTest::mouseClick(f.form->bAdd, Qt::LeftButton); });
  EXPECT_EQ(f.Shown(), Lines{U16(data + "=" + tressik::test::Md5sumOf(data))});
  EXPECT_TRUE(f.form->Handlers().modified);
  TWindowDriver again;
  again.AnswerFileDialog("");  // the second time: cancelled
  again.Run([&] { QTest::mouseClick(f.form->bAdd, Qt::LeftButton); });
  ASSERT_EQ(again.Seen().size(), 1u);
  EXPECT_EQ(again.Seen()[0], "file dialog|Open|data-1.bin");
  EXPECT_EQ(f.Shown().size(), 1u);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// On a list longer than the window shows, the added line is scrolled into sight, and the
// selection stays on its line.
TEST(AdminWindowTest, AddScrollsTheNewLineIntoSight) {
  WindowFixture f;
  std::string bytes;
  for (int i = 0; i < 100; ++i) bytes += "/listed-" + std::to_string(i) + "=1\r\n";
  tressik::test::WriteBytes(f.list, bytes);
  const std::string data = f.dir / "new.bin";
  tressik::test::WriteBytes(data, "abc");
  f.form->ShowFirst();
  f.Select(0);
  QListView& view = *f.form->ListBox1;
  TWindowDriver driver;
  driver.AnswerFileDialog(data);
  driver.Run([&] { QTest::mouseClick(f.form->bAdd, Qt::LeftButton); });
  ASSERT_EQ(f.Shown().size(), 101u);
  const QRect added = view.visualRect(view.model()->index(100, 0));
  EXPECT_TRUE(view.viewport()->rect().contains(added)) << added.y();
  EXPECT_EQ(view.selectionModel()->selectedRows().value(0).row(), 0);
  EXPECT_GT(view.verticalScrollBar()->value(), 0);
}

// A file whose digest takes seconds: sparse, so made in no time.
std::string LargeSparseFile(const tressik::test::TempDir& dir) {
  const std::string large = dir / "large.bin";
  tressik::test::WriteBytes(large, "");
  std::filesystem::resize_file(large, 3ULL << 30);
  return large;
}

// What the progress area showed once, while the work ran.
struct ProgressSeen {
  QString text;
  int value = -1;
  QRect bar;
};

// Long work shows, after about a second, what it reads and how far it has come in the
// empty stretch of the button bar, and nothing there once it is over. Add shows the
// file's name; a pass also which entry of how many, and nothing while its question is
// open. The area is no tab stop and takes no focus.
TEST(AdminWindowTest, LongWorkShowsWhatItReadsInTheBarAndNothingAtRest) {
  WindowFixture f;
  const std::string large = LargeSparseFile(f.dir);
  tressik::test::WriteBytes(f.list, "/a=1\r\n");
  f.form->ShowFirst();
  const TQtProgressArea& area = *f.form->Progress;
  EXPECT_FALSE(area.Bar()->isVisible());
  EXPECT_FALSE(area.Text()->isVisible());
  EXPECT_EQ(area.Bar()->focusPolicy(), Qt::NoFocus);
  EXPECT_EQ(area.Text()->focusPolicy(), Qt::NoFocus);
  const auto look = [&](ProgressSeen& seen) {
    seen = {area.Text()->text(), area.Bar()->value(), area.Bar()->geometry()};
  };

  ProgressSeen added;
  TWindowDriver driver;
  driver.AnswerFileDialog(large);
  driver.Then(
      "the progress shown", [&] { return area.Bar()->isVisible(); }, [&] { look(added); });
  driver.Run([&] { QTest::mouseClick(f.form->bAdd, Qt::LeftButton); });
  EXPECT_TRUE(added.text.endsWith(QStringLiteral("large.bin"))) << added.text.toStdString();
  EXPECT_FALSE(added.text.startsWith(QStringLiteral("entry")));
  EXPECT_GE(added.value, 0);
  EXPECT_LE(added.value, 100);
  EXPECT_GT(added.bar.left(), f.form->bCheck->geometry().right());
  EXPECT_LT(added.bar.right(), f.form->BitBtn2->geometry().left());
  EXPECT_FALSE(area.Bar()->isVisible());
  EXPECT_FALSE(area.Text()->isVisible());
  ASSERT_EQ(f.Shown().size(), 2u);

  // The pass: /a is missing (kept), the large file is entry 2 of 2 and matches.
  ProgressSeen passing;
  bool shownWithTheQuestion = true;
  TWindowDriver pass;
  pass.Then(
      "the missing file's question", [&] { return test::ActiveBox() != nullptr; },
      [&] { shownWithTheQuestion = area.Bar()->isVisible(); });
  pass.AnswerBox(Qt::Key_N);
  pass.Then(
      "the progress shown", [&] { return area.Bar()->isVisible(); }, [&] { look(passing); });
  pass.AnswerBox(Qt::Key_Return);  // "No mismatch found"
  pass.Run([&] { QTest::mouseClick(f.form->bCheck, Qt::LeftButton); });
  EXPECT_FALSE(shownWithTheQuestion);
  EXPECT_TRUE(passing.text.startsWith(QStringLiteral("entry 2 of 2: ")))
      << passing.text.toStdString();
  EXPECT_TRUE(passing.text.endsWith(QStringLiteral("large.bin"))) << passing.text.toStdString();
  ASSERT_EQ(pass.Seen().size(), 2u);
  EXPECT_EQ(pass.Seen()[1], "Tressikadm|none|No mismatch found|OK|OK");
  EXPECT_FALSE(area.Bar()->isVisible());
}

// A name typed while the dialog's completion list shows, and Enter pressed there: the
// dialog takes the name, and nothing of it stays on screen to swallow the next click.
TEST(AdminWindowTest, FileDialogLeavesNoCompletionListBehind) {
  WindowFixture f;
  const std::string data = f.dir / "alpha-1.bin";
  tressik::test::WriteBytes(data, "one");
  tressik::test::WriteBytes(f.dir / "alpha-2.bin", "two");
  f.form->ShowFirst();
  QPointer<QLineEdit> name;
  TWindowDriver driver;
  driver.Then("the file dialog", test::FileDialogShows, [&] {
    // The person goes to the folder first.
    QFileDialog* dialog = test::ActiveFileDialog();
    dialog->setDirectory(QString::fromStdString(f.dir.Path()));
    name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
  });
  driver.Then(
      "the folder listed", [] { return test::FileDialogEntryCount() >= 2; },
      [&] {
        QApplication::setActiveWindow(test::ActiveFileDialog());
        name->setFocus();
        name->clear();
        QTest::keyClicks(name, QStringLiteral("alpha-"));
      });
  driver.Then(
      "the completion list",
      [&] {
        return name != nullptr && name->completer() != nullptr &&
               name->completer()->popup() != nullptr && name->completer()->popup()->isVisible();
      },
      [&] {
        // Typed on while the list shows, as a person goes on typing: the list has the keys.
        QWidget* popup = name->completer()->popup();
        QTest::keyClicks(popup, QStringLiteral("1.bin"));
        QTest::keyClick(popup, Qt::Key_Return);
      });
  driver.Run([&] { QTest::mouseClick(f.form->bAdd, Qt::LeftButton); });
  EXPECT_EQ(f.Shown(), Lines{U16(data + "=" + tressik::test::Md5sumOf(data))});
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
  for (QWidget* shown : QApplication::topLevelWidgets()) {
    if (shown != f.form.get()) {
      EXPECT_FALSE(shown->isVisible()) << shown->metaObject()->className();
    }
  }
  // The next click reaches the window: Save writes the list.
  QTest::mouseClick(f.form->BitBtn2, Qt::LeftButton);
  EXPECT_TRUE(std::filesystem::exists(f.list));
  EXPECT_FALSE(f.form->Handlers().modified);
}

// An Add that ends in the error box: the file picked in the dialog is there, yet nothing
// is added and the busy cursor is down again.
struct AddRefusalRow {
  const char* name;
  const char* file;
  bool heldByAWriter;  // another process holds the file for writing
  const char* reason;  // the error's text after the quoted path
};

void PrintTo(const AddRefusalRow& row, std::ostream* os) {
  *os << row.name;
}

class AdminWindowAddRefused : public ::testing::TestWithParam<AddRefusalRow> {};

TEST_P(AdminWindowAddRefused, ShowsTheErrorAndAddsNothing) {
  const AddRefusalRow& row = GetParam();
  WindowFixture f;
  const std::string data = f.dir / row.file;
  tressik::test::WriteBytes(data, "content");
  std::optional<tressik::test::OfdLock> writer;
  if (row.heldByAWriter) writer.emplace(data, tressik::test::OfdLock::kExclusive);
  f.form->ShowFirst();
  TWindowDriver driver;
  driver.AnswerFileDialog(data);
  driver.AnswerBox(Qt::Key_Return);
  driver.Run([&] { QTest::mouseClick(f.form->bAdd, Qt::LeftButton); });
  ASSERT_EQ(driver.Seen().size(), 2u);
  EXPECT_EQ(driver.Seen()[1],
            "Tressikadm|error|Cannot open file \"" + data + "\". " + row.reason + "|OK|OK");
  EXPECT_TRUE(f.Shown().empty());
  EXPECT_FALSE(f.form->Handlers().modified);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

const AddRefusalRow kAddRefusals[] = {
    {"ALockedFileShowsTheSharingViolation", "held.bin", true,
     "The file is being used by another process."},
    // An entry's path part ends at its first "=": such a name would make the entry name
    // another file for good, so it is refused, although the file is there to digest.
    {"ANameHoldingAnEqualsSignShowsTheOpenError", "a=b.txt", false,
     "The file name holds an equals sign."},
};

INSTANTIATE_TEST_SUITE_P(Rows, AdminWindowAddRefused, ::testing::ValuesIn(kAddRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

// --- The list file through the window ---

TEST(AdminWindowTest, Utf16BigEndianListSavedByteIdentical) {
  WindowFixture f;
  // The text covers a Latin-1 letter, Chinese characters, a character that takes a surrogate pair,
  // and an empty line in the middle. The closing CR LF ends the third line and does not start a
  // fourth.
  const std::u16string text =
      u"/srv/caf\u00E9/\u4E2D\u6587=0123456789ABCDEF0123456789ABCDEF\r\n\r\n/srv/\U0001F600=x\r\n";
  const std::string bytes = std::string("\xFE\xFF", 2) + tressik::test::Utf16BE(text);
  tressik::test::WriteBytes(f.list, bytes);
  f.form->ShowFirst();
  EXPECT_EQ(f.Shown(), (Lines{u"/srv/caf\u00E9/\u4E2D\u6587=0123456789ABCDEF0123456789ABCDEF", u"",
                              u"/srv/\U0001F600=x"}));
  TWindowDriver driver;
  driver.Run([&] { QTest::mouseClick(f.form->BitBtn2, Qt::LeftButton); });
  EXPECT_TRUE(driver.Seen().empty());
  // Compared as hex, so that a difference shows as readable digits instead of raw UTF-16 bytes.
  EXPECT_EQ(tressik::test::ToHex(tressik::test::ReadBytes(f.list)), tressik::test::ToHex(bytes));
}

TEST(AdminWindowTest, UnreadableListShowsTheOpenErrorBeforeTheWindow) {
  WindowFixture f;
  tressik::test::WriteBytes(f.list, "/a=1\r\n");
  // The lock has to be in place before ShowFirst(), which is where the list is read.
  const tressik::test::OfdLock writer(f.list, tressik::test::OfdLock::kExclusive);
  TWindowDriver driver;
  // Starts as true, so that the test also fails if the step that looks at the box never ran.
  bool visibleDuringBox = true;
  QPoint boxCentre;
  // This step comes before the answer, because the box can be looked at only while it is still
  // open.
  driver.Then(
      "the error box", [] { return test::ActiveBox() != nullptr; },
      [&] {
        visibleDuringBox = f.form->isVisible();
        boxCentre = test::ActiveBox()->frameGeometry().center();
      });
  driver.AnswerBox(Qt::Key_Escape);
  // ShowFirst() itself brings up the box here, so it has to run under the driver, or nobody would
  // answer it.
  driver.Run([&] { f.form->ShowFirst(); });
  EXPECT_FALSE(visibleDuringBox);
  // In the middle of the screen, like the other boxes, not in its corner.
  EXPECT_LE((boxCentre - f.form->screen()->geometry().center()).manhattanLength(), 2)
      << boxCentre.x() << "," << boxCentre.y();
  EXPECT_TRUE(f.form->isVisible());
  ASSERT_EQ(driver.Seen().size(), 1u);
  EXPECT_EQ(driver.Seen()[0], "Tressikadm|error|Cannot open file \"" + f.list +
                                  "\". The file is being used by another process.|OK|OK");
  EXPECT_TRUE(f.Shown().empty());
  EXPECT_FALSE(f.form->Handlers().modified);
}

// Every box is wide enough for its whole title in a title bar: the title in a bold
// title-bar font with room for a bar's buttons on both sides, also for the box with the
// shortest text.
TEST(AdminWindowTest, BoxesAreWideEnoughForTheirTitle) {
  WindowFixture f;
  f.form->ShowFirst();
  int width = 0;
  int needed = 0;
  int titleAlone = 0;
  TWindowDriver driver;
  driver.Then(
      "the information box", [] { return test::ActiveBox() != nullptr; },
      [&] {
        const QMessageBox& box = *test::ActiveBox();
        // Measured inside the step, since the box is there only until the answer closes it; the
        // figures are judged after the run.
        width = box.width();
        needed = TitleBarWidth(box);
        QFont bold = box.font();
        bold.setBold(true);
        titleAlone = QFontMetrics(bold).horizontalAdvance(box.windowTitle());
      });
  driver.AnswerBox(Qt::Key_Return);
  // The list is empty, so the pass has nothing to check and goes straight to its closing box.
  driver.Run([&] { QTest::mouseClick(f.form->bCheck, Qt::LeftButton); });
  ASSERT_EQ(driver.Seen().size(), 1u);
  EXPECT_EQ(driver.Seen()[0], "Tressikadm|none|No mismatch found|OK|OK");
  // The first bound is the program's own figure for the title bar. The second does not depend on
  // it: the bold title plus 2 * 3 * 16 = 96 pixels.
  EXPECT_GE(width, needed) << "title " << titleAlone;
  // Whatever the style's figures: at least three buttons of 16 pixels on either side.
  EXPECT_GE(width, titleAlone + 2 * 3 * 16);
}

// --- Verification on the real widgets ---

TEST(AdminWindowTest, VerificationAnsweredByKeyRepairsTheListAndNeverWrites) {
  WindowFixture f;
  const std::string a = f.dir / "a.bin";
  const std::string gone = f.dir / "gone.bin";
  tressik::test::WriteBytes(a, "changed content");
  // The list starts with a UTF-8 mark, which must not become part of the first path: the question
  // about a.bin names the path without it.
  const std::string listed = "\xEF\xBB\xBF" + a + "=00000000000000000000000000000000\r\n" + gone +
                             "=11111111111111111111111111111111\r\n";
  tressik::test::WriteBytes(f.list, listed);
  f.form->ShowFirst();
  f.Select(0);
  TWindowDriver driver;
  driver.AnswerBox(Qt::Key_Y);       // a.bin mismatches: recalculate
  driver.AnswerBox(Qt::Key_Return);  // gone.bin is missing: Enter takes the default, Yes
  driver.AnswerBox(Qt::Key_Return);  // the new pass finds no mismatch
  driver.Run([&] { QTest::mouseClick(f.form->bCheck, Qt::LeftButton); });
  // Three boxes in all: the closing one comes after a pass without a finding, so the pass must
  // have started again after the deletion, and a.bin, now listed with its fresh digest, raised no
  // second question.
  ASSERT_EQ(driver.Seen().size(), 3u);
  EXPECT_EQ(driver.Seen()[0],
            "Confirm|question|Hash sum mismatch: \\n" + a + "\\nRecalculate ?|&No,&Yes|&Yes");
  EXPECT_EQ(driver.Seen()[1],
            "Confirm|question|File not found: \\n" + gone + "\\nDelete hash sum?|&No,&Yes|&Yes");
  EXPECT_EQ(driver.Seen()[2], "Tressikadm|none|No mismatch found|OK|OK");
  EXPECT_EQ(f.Shown(), Lines{U16(a + "=" + tressik::test::Md5sumOf(a))});
  EXPECT_EQ(f.form->ListBox1->currentIndex().row(), 0);
  EXPECT_TRUE(f.form->ListBox1->selectionModel()->isRowSelected(0, QModelIndex()));
  EXPECT_TRUE(f.form->Handlers().modified);
  // Both repairs live in the window alone; the file keeps its old bytes, as only a save writes it.
  EXPECT_EQ(tressik::test::ReadBytes(f.list), listed);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(AdminWindowTest, VerificationStopsAtALockedFile) {
  WindowFixture f;
  const std::string a = f.dir / "a.bin";
  const std::string held = f.dir / "held.bin";
  tressik::test::WriteBytes(a, "a");
  tressik::test::WriteBytes(held, "b");
  // No digest is a bare 0, so each readable entry is a mismatch. The same file stands before and
  // after the locked one, which shows how far the pass came.
  tressik::test::WriteBytes(f.list, a + "=0\r\n" + held + "=0\r\n" + a + "=0\r\n");
  const tressik::test::OfdLock writer(held, tressik::test::OfdLock::kExclusive);
  f.form->ShowFirst();
  TWindowDriver driver;
  driver.AnswerBox(Qt::Key_Y);
  driver.AnswerBox(Qt::Key_Escape);
  driver.Run([&] { QTest::mouseClick(f.form->bCheck, Qt::LeftButton); });
  ASSERT_EQ(driver.Seen().size(), 2u);
  EXPECT_EQ(driver.Seen()[1], "Tressikadm|error|Cannot open file \"" + held +
                                  "\". The file is being used by another process.|OK|OK");
  const std::u16string fresh = U16(a + "=" + tressik::test::Md5sumOf(a));
  // The first line was recalculated before the error and keeps its new digest. The third still
  // reads 0 although its file can be opened, so the pass ended at the locked entry.
  EXPECT_EQ(f.Shown(), (Lines{fresh, U16(held + "=0"), U16(a + "=0")}));
  EXPECT_TRUE(f.form->Handlers().modified);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

}  // namespace
}  // namespace tressik::admin
