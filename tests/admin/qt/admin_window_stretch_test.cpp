// A verification pass over many files on the real window: the busy cursor stays up from
// one file's digest to the next and is down whenever a box shows, and a long row of quick
// digests still lets the window's event loop turn (with the busy cursor up) instead of
// leaving it unanswered until the pass ends.

#include <gtest/gtest.h>

#include <QApplication>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "BusyRunner.h"
#include "TestSupport.h"
#include "UMain.h"
#include "Utf8.h"
#include "WindowDriver.h"

namespace tressik::admin {
namespace {

using test::TWindowDriver;

const std::u16string kDigest = u"0123456789ABCDEF0123456789ABCDEF";

bool BusyCursorShown() {
  const QCursor* cursor = QGuiApplication::overrideCursor();
  return cursor != nullptr && cursor->shape() == Qt::WaitCursor;
}

// Entries /f/1 ... /f/<count> whose files all exist and give kDigest, except those named
// in mismatched, which are listed with another digest. existenceTest runs on the window's
// thread before each entry's digest.
struct StretchFixture {
  tressik::test::TempDir dir;
  std::unique_ptr<TForm1> form;
  std::atomic<int> digests{0};
  std::function<void(std::u16string_view)> existenceTest = [](std::u16string_view) {};

  StretchFixture(int count, const std::vector<int>& mismatched) {
    std::string list;
    for (int i = 1; i <= count; ++i) {
      const bool differs = std::find(mismatched.begin(), mismatched.end(), i) != mismatched.end();
      list += "/f/" + std::to_string(i) + "=" +
              (differs ? std::string(32, '0') : EncodeUtf8(kDigest)) + "\r\n";
    }
    tressik::test::WriteBytes(dir / "TressikAdm.ini", list);
    TFormServices services = TFormServices::System();
    services.programPath = [this] { return DecodeUtf8Lenient(dir / "TressikAdm"); };
    services.fileExists = [this](std::u16string_view path) {
      existenceTest(path);
      return true;
    };
    services.fileHash = [this](std::u16string_view) {
      ++digests;
      return kDigest;
    };
    form = std::make_unique<TForm1>(std::move(services));
    form->ShowFirst();
  }
};

TEST(AdminStretchTest, TheBusyCursorStaysUpFromFileToFileAndIsDownForEachBox) {
  StretchFixture f(4, {3});
  std::vector<bool> cursorAtEntry;
  f.existenceTest = [&](std::u16string_view) { cursorAtEntry.push_back(BusyCursorShown()); };
  bool cursorDuringBox = true;
  TWindowDriver driver;
  driver.Then(
      "the mismatch question", [] { return test::ActiveBox() != nullptr; },
      [&] { cursorDuringBox = QGuiApplication::overrideCursor() != nullptr; });
  driver.AnswerBox(Qt::Key_N);
  driver.Run([&] { QTest::mouseClick(f.form->bCheck, Qt::LeftButton); });
  ASSERT_EQ(driver.Seen().size(), 1u);
  EXPECT_FALSE(cursorDuringBox);
  // Up from the first digest on, down for the question about entry 3, up again after it.
  EXPECT_EQ(cursorAtEntry, (std::vector<bool>{false, true, true, false}));
  EXPECT_EQ(f.digests.load(), 4);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(AdminStretchTest, ALongRowOfQuickDigestsLetsTheWindowsEventLoopTurn) {
  StretchFixture f(3, {});
  // The first entry's existence test takes longer than the window may stay unanswered
  // (the situation under test, not a wait for another thread); every digest is quick.
  f.existenceTest = [&](std::u16string_view path) {
    if (path == u"/f/1") {
      std::this_thread::sleep_for(TBusyRunner::kQuietWait + std::chrono::milliseconds(5));
    }
  };
  int digestsWhenTheLoopTurned = -1;
  bool cursorWhenTheLoopTurned = false;
  // Runs at the first turn of the window's event loop after the click.
  QTimer::singleShot(0, f.form.get(), [&] {
    digestsWhenTheLoopTurned = f.digests.load();
    cursorWhenTheLoopTurned = BusyCursorShown();
  });
  TWindowDriver driver;
  driver.AnswerBox(Qt::Key_Return);
  driver.Run([&] { QTest::mouseClick(f.form->bCheck, Qt::LeftButton); });
  ASSERT_EQ(driver.Seen().size(), 1u);
  EXPECT_EQ(driver.Seen()[0], "Tressikadm|none|No mismatch found|OK|OK");
  // While the first digest ran or right after it, long before the pass ended.
  EXPECT_GE(digestsWhenTheLoopTurned, 0);
  EXPECT_LE(digestsWhenTheLoopTurned, 1);
  EXPECT_TRUE(cursorWhenTheLoopTurned);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

}  // namespace
}  // namespace tressik::admin
