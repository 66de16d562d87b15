// The window while a digest runs: the busy cursor is up, the window's event loop keeps
// turning (the driver's own timer proves it), and clicks, keys and close requests do
// nothing until the digest has ended. The digest is one the test holds at a gate.

#include <gtest/gtest.h>

#include <QApplication>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <condition_variable>
#include <mutex>

#include "Errors.h"
#include "TestSupport.h"
#include "TextConvert.h"
#include "UMain.h"
#include "Utf8.h"
#include "WindowDriver.h"

namespace tressik::admin {
namespace {

using test::TWindowDriver;
using Lines = std::vector<std::u16string>;

const std::u16string kDigest = u"0123456789ABCDEF0123456789ABCDEF";

// A digest that starts, then waits until the test opens the gate; it then returns kDigest
// or, when told to, fails with an open error.
class TDigestGate {
 public:
  std::u16string Digest(std::u16string_view path) {
    std::unique_lock lock(FMutex);
    FStarted = true;
    FChanged.wait(lock, [this] { return FOpen; });
    if (FFail) throw EFOpenError(u"Cannot open file \"" + std::u16string(path) + u"\". Held");
    return kDigest;
  }
  bool Started() {
    const std::lock_guard lock(FMutex);
    return FStarted;
  }
  void Open(bool fail) {
    {
      const std::lock_guard lock(FMutex);
      FOpen = true;
      FFail = fail;
    }
    FChanged.notify_all();
  }

 private:
  std::mutex FMutex;
  std::condition_variable FChanged;
  bool FStarted = false;
  bool FOpen = false;
  bool FFail = false;
};

bool BusyCursorShown() {
  const QCursor* cursor = QGuiApplication::overrideCursor();
  return cursor != nullptr && cursor->shape() == Qt::WaitCursor;
}

struct BusyFixture {
  tressik::test::TempDir dir;
  TDigestGate gate;
  std::unique_ptr<TForm1> form;

  BusyFixture() {
    tressik::test::WriteBytes(dir / "TressikAdm.ini", "/a=1\r\n/b=2\r\n");
    TFormServices services = TFormServices::System();
    services.programPath = [this] { return DecodeUtf8Lenient(dir / "TressikAdm"); };
    services.fileHash = [this](std::u16string_view path, TReadCounter&) {
      return gate.Digest(path);
    };
    form = std::make_unique<TForm1>(std::move(services));
    form->ShowFirst();
    form->ListBox1->setCurrentIndex(form->ListBox1->model()->index(0, 0));
  }
  int Rows() const { return form->ListBox1->model()->rowCount(); }
};

TEST(AdminBusyTest, InputIgnoredWhileALongDigestRunsThenTheLineIsAdded) {
  BusyFixture f;
  const std::string picked = f.dir / "big.bin";
  tressik::test::WriteBytes(picked, "x");
  bool closed = true;
  int rowsDuringDigest = -1;
  TWindowDriver driver;
  driver.AnswerFileDialog(picked);
  driver.Then(
      "the digest running under the busy cursor",
      [&] { return f.gate.Started() && BusyCursorShown(); },
      [&] {
        // A person clicks around, presses keys and tries to close the window.
        QTest::mouseClick(f.form->bDel, Qt::LeftButton);
        QTest::mouseClick(f.form->BitBtn1, Qt::LeftButton);
        QTest::keyClick(f.form->ListBox1, Qt::Key_Down);
        QTest::keyClick(f.form->ListBox1, Qt::Key_Delete);
        closed = f.form->close();
        // A click that bypasses the input (through accessibility) starts nothing.
        f.form->bDel->click();
        rowsDuringDigest = f.Rows();
        f.gate.Open(false);
      });
  driver.Run([&] { QTest::mouseClick(f.form->bAdd, Qt::LeftButton); });
  EXPECT_FALSE(closed);
  EXPECT_EQ(rowsDuringDigest, 2);
  EXPECT_EQ(driver.Seen().size(), 1u);  // the file dialog only: no question was asked
  EXPECT_TRUE(f.form->isVisible());
  EXPECT_EQ(f.Rows(), 3);
  EXPECT_EQ(f.form->ListBox1->currentIndex().row(), 0);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_TRUE(f.form->Handlers().modified);

  // Input works again afterwards.
  TWindowDriver after;
  after.AnswerBox(Qt::Key_N);
  after.Run([&] { QTest::mouseClick(f.form->bDel, Qt::LeftButton); });
  ASSERT_EQ(after.Seen().size(), 1u);
  EXPECT_EQ(after.Seen()[0], "Confirm|question|Delete hash?|&No,&Yes|&Yes");
}

TEST(AdminBusyTest, AFailedDigestRestoresTheCursorBeforeTheErrorBox) {
  BusyFixture f;
  const std::string picked = f.dir / "held.bin";
  bool cursorDuringBox = true;
  TWindowDriver driver;
  driver.AnswerFileDialog(picked);
  driver.Then(
      "the digest running under the busy cursor",
      [&] { return f.gate.Started() && BusyCursorShown(); }, [&] { f.gate.Open(true); });
  driver.Then(
      "the error box", [] { return test::ActiveBox() != nullptr; },
      [&] { cursorDuringBox = QGuiApplication::overrideCursor() != nullptr; });
  driver.AnswerBox(Qt::Key_Return);
  driver.Run([&] { QTest::mouseClick(f.form->bAdd, Qt::LeftButton); });
  EXPECT_FALSE(cursorDuringBox);
  ASSERT_EQ(driver.Seen().size(), 2u);
  EXPECT_EQ(driver.Seen()[1], "Tressikadm|error|Cannot open file \"" + picked + "\". Held.|OK|OK");
  EXPECT_EQ(f.Rows(), 2);
  EXPECT_FALSE(f.form->Handlers().modified);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

}  // namespace
}  // namespace tressik::admin
