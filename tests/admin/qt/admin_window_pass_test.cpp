// A verification pass over many files on the real window. The busy cursor stays up from
// one file's digest to the next and is down whenever a box shows. Where the existence test
// tells file sizes, a file of one read piece at most is digested on the window's own
// thread (no hand-off to the worker), under the busy cursor; anything larger, of unknown
// size, of size 0, or read again after a "Recalculate ?" answer still goes to the worker.
// Either way a long row of quick digests still lets the window's event loop turn (with
// the busy cursor up) instead of leaving it unanswered until the pass ends.

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "BusyRunner.h"
#include "Errors.h"
#include "Hash.h"
#include "TestSupport.h"
#include "UMain.h"
#include "Utf8.h"
#include "WindowDriver.h"

namespace tressik::admin {
namespace {

using test::TWindowDriver;
using TReadPlaces = std::map<std::u16string, std::vector<bool>>;

const std::u16string kDigest = u"0123456789ABCDEF0123456789ABCDEF";

bool BusyCursorShown() {
  const QCursor* cursor = QGuiApplication::overrideCursor();
  return cursor != nullptr && cursor->shape() == Qt::WaitCursor;
}

struct TEntry {
  std::u16string path;
  std::optional<std::int64_t> size;  // as the existence test reports it
  bool listedRight = true;           // listed with the digest its file gives
};

// The window over the given entries, all present; every read of a file is written down:
// whether it ran on the window's thread, and (there) whether the busy cursor was up.
// existenceTest runs on the window's thread before each entry's digest.
struct PassFixture {
  tressik::test::TempDir dir;
  std::unique_ptr<TForm1> form;
  const std::thread::id windowThread = std::this_thread::get_id();
  TReadPlaces onWindowThread;
  std::vector<bool> cursorAtWindowThreadReads;
  std::atomic<int> digests{0};
  std::function<void(std::u16string_view)> existenceTest = [](std::u16string_view) {};
  std::function<void(std::u16string_view)> digestTest = [](std::u16string_view) {};

  explicit PassFixture(const std::vector<TEntry>& entries) {
    std::string list;
    std::map<std::u16string, std::optional<std::int64_t>> sizes;
    for (const TEntry& entry : entries) {
      list += EncodeUtf8(entry.path) + "=" +
              (entry.listedRight ? EncodeUtf8(kDigest) : std::string(32, '0')) + "\r\n";
      sizes[entry.path] = entry.size;
    }
    tressik::test::WriteBytes(dir / "TressikAdm.ini", list);
    TFormServices services = TFormServices::System();
    services.programPath = [this] { return DecodeUtf8Lenient(dir / "TressikAdm"); };
    // The list file itself is looked up on disk.
    services.fileExists = [this, sizes, system = services.fileExists](std::u16string_view path) {
      const auto entry = sizes.find(std::u16string(path));
      if (entry == sizes.end()) return system(path);
      existenceTest(path);
      return TFileFound(true, entry->second);
    };
    services.fileHash = [this](std::u16string_view path, TReadCounter&) {
      const bool here = std::this_thread::get_id() == windowThread;
      // Only one read runs at a time, whichever thread it is on.
      onWindowThread[std::u16string(path)].push_back(here);
      if (here) cursorAtWindowThreadReads.push_back(BusyCursorShown());
      ++digests;
      digestTest(path);
      return kDigest;
    };
    form = std::make_unique<TForm1>(std::move(services));
    form->ShowFirst();
  }

  // Clicks "Verify hash codes" and answers the box the pass shows (what: which box the
  // step waits for) with key. True when the busy cursor was up while the box showed.
  bool VerifyAnsweringTheBox(TWindowDriver& driver, const std::string& what, int key) {
    bool cursorDuringBox = true;
    driver.Then(
        what, [] { return test::ActiveBox() != nullptr; },
        [&] { cursorDuringBox = QGuiApplication::overrideCursor() != nullptr; });
    driver.AnswerBox(key);
    driver.Run([&] { QTest::mouseClick(form->bCheck, Qt::LeftButton); });
    return cursorDuringBox;
  }
};

TEST(AdminStretchTest, TheBusyCursorStaysUpFromFileToFileAndIsDownForEachBox) {
  // Sizes unknown: every digest goes to the worker.
  PassFixture f({{u"/f/1", std::nullopt},
                 {u"/f/2", std::nullopt},
                 {u"/f/3", std::nullopt, false},
                 {u"/f/4", std::nullopt}});
  std::vector<bool> cursorAtEntry;
  f.existenceTest = [&](std::u16string_view) { cursorAtEntry.push_back(BusyCursorShown()); };
  TWindowDriver driver;
  const bool cursorDuringBox = f.VerifyAnsweringTheBox(driver, "the mismatch question", Qt::Key_N);
  ASSERT_EQ(driver.Seen().size(), 1u);
  EXPECT_FALSE(cursorDuringBox);
  // Up from the first digest on, down for the question about entry 3, up again after it.
  EXPECT_EQ(cursorAtEntry, (std::vector<bool>{false, true, true, false}));
  EXPECT_EQ(f.digests.load(), 4);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(AdminBriefTest, SmallFilesAreDigestedOnTheWindowsThreadTheRestOnTheWorker) {
  PassFixture f({
      {u"/f/small", 1024},
      {u"/f/one-piece", kReadPieceSize},
      {u"/f/larger", kReadPieceSize + 1},
      {u"/f/size-unknown", std::nullopt},
      {u"/f/size-0", 0},
      {u"/f/changed-small", 2048, false},
  });
  TWindowDriver driver;
  driver.AnswerBox(Qt::Key_Y);
  driver.Run([&] { QTest::mouseClick(f.form->bCheck, Qt::LeftButton); });
  ASSERT_EQ(driver.Seen().size(), 1u);
  EXPECT_EQ(
      driver.Seen()[0],
      "Confirm|question|Hash sum mismatch: \\n/f/changed-small\\nRecalculate ?|&No,&Yes|&Yes");
  const TReadPlaces expected = {
      {u"/f/small", {true}},
      {u"/f/one-piece", {true}},
      {u"/f/larger", {false}},
      {u"/f/size-unknown", {false}},
      {u"/f/size-0", {false}},
      // Read again after the answer: the size measured before the question no longer counts.
      {u"/f/changed-small", {true, false}},
  };
  EXPECT_EQ(f.onWindowThread, expected);
  EXPECT_EQ(f.cursorAtWindowThreadReads, (std::vector<bool>{true, true, true}));
  EXPECT_TRUE(f.form->Handlers().modified);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// One row per digest path: a small file's digest on the window's thread, and one of
// unknown size on the worker.
struct LoopTurnRow {
  const char* digestPath;
  std::optional<std::int64_t> size;
  bool onWindowThread;
  // Digests done when the loop first turned: on the worker the loop may turn while the
  // first digest still runs.
  int fewestDigests;
};

TEST(AdminPassTest, ALongRowOfQuickDigestsLetsTheWindowsEventLoopTurn) {
  const LoopTurnRow rows[] = {
      {"window's thread", 1024, true, 1},
      {"worker", std::nullopt, false, 0},
  };
  for (const LoopTurnRow& row : rows) {
    SCOPED_TRACE(row.digestPath);
    PassFixture f({{u"/f/1", row.size}, {u"/f/2", row.size}, {u"/f/3", row.size}});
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
    EXPECT_GE(digestsWhenTheLoopTurned, row.fewestDigests);
    EXPECT_LE(digestsWhenTheLoopTurned, 1);
    EXPECT_TRUE(cursorWhenTheLoopTurned);
    const std::vector<bool> place{row.onWindowThread};
    EXPECT_EQ(f.onWindowThread,
              (TReadPlaces{{u"/f/1", place}, {u"/f/2", place}, {u"/f/3", place}}));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  }
}

TEST(AdminBriefTest, ASmallFileThatFailsStopsThePassWithTheCursorDownForTheErrorBox) {
  PassFixture f({{u"/f/1", 1024}, {u"/f/held", 1024}, {u"/f/3", 1024}});
  f.digestTest = [](std::u16string_view path) {
    if (path == u"/f/held") throw EFOpenError(u"Cannot open file \"/f/held\". Held");
  };
  TWindowDriver driver;
  const bool cursorDuringBox = f.VerifyAnsweringTheBox(driver, "the error box", Qt::Key_Return);
  ASSERT_EQ(driver.Seen().size(), 1u);
  EXPECT_EQ(driver.Seen()[0], "Tressikadm|error|Cannot open file \"/f/held\". Held.|OK|OK");
  EXPECT_FALSE(cursorDuringBox);
  EXPECT_EQ(f.digests.load(), 2);
  EXPECT_FALSE(f.form->Handlers().modified);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

}  // namespace
}  // namespace tressik::admin
