// The busy cursor's bookkeeping that both windows share (TBusyKeeper), over a stand-in
// loop and cursor: up around every digest and down on every path, kept up through a
// stretch, down before every box and at the stretch's end, each Show paired with one
// Restore.

#include <gtest/gtest.h>

#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "BusyKeeper.h"
#include "ScriptedForm.h"

namespace tressik::admin {
namespace {

using Log = std::vector<std::string>;

using test::TIdleLoop;
using test::TLoggedCursor;

class BusyKeeper : public ::testing::Test {
 protected:
  // A piece of work that notes whether the cursor was up while it ran, and where it ran.
  std::function<void()> Work(const std::string& name) {
    return [this, name] {
      const bool onWindowThread = std::this_thread::get_id() == FWindowThread;
      std::lock_guard<std::mutex> lock(FLogMutex);
      FLog.push_back(name + (FBusy.CursorUp() ? " up" : " DOWN") +
                     (onWindowThread ? " here" : " worker"));
    };
  }

  std::mutex FLogMutex;
  Log FLog;
  const std::thread::id FWindowThread = std::this_thread::get_id();
  TIdleLoop FLoop;
  TLoggedCursor FCursor{FLog};
  TBusyKeeper FBusy{FLoop, FCursor};
};

TEST_F(BusyKeeper, EachDigestAloneHasTheCursorUpAroundItAndDownOnEveryPath) {
  FBusy.RunBusy(Work("a"));
  EXPECT_FALSE(FBusy.CursorUp());
  FBusy.RunBusyBrief(Work("b"));
  EXPECT_THROW(FBusy.RunBusy([] { throw std::runtime_error("unreadable"); }), std::runtime_error);
  EXPECT_FALSE(FBusy.CursorUp());
  EXPECT_THROW(FBusy.RunBusyBrief([] { throw std::runtime_error("unreadable"); }),
               std::runtime_error);
  EXPECT_FALSE(FBusy.CursorUp());
  EXPECT_EQ(FLog, (Log{"Show", "a up worker", "Restore", "Show", "b up here", "Restore", "Show",
                       "Restore", "Show", "Restore"}));
}

TEST_F(BusyKeeper, AStretchKeepsTheCursorUpFromOneDigestToTheNextButNotOverABox) {
  FBusy.BeginStretch();
  EXPECT_FALSE(FBusy.CursorUp());  // up with the first digest, not before
  FBusy.RunBusy(Work("a"));
  FBusy.RunBusyBrief(Work("b"));
  EXPECT_TRUE(FBusy.CursorUp());
  {
    const TBoxShown box(FBusy);
    EXPECT_FALSE(FBusy.CursorUp());
  }
  EXPECT_FALSE(FBusy.CursorUp());  // until the next digest
  FBusy.RunBusy(Work("c"));
  // A nested stretch ends with the outer one.
  FBusy.BeginStretch();
  FBusy.RunBusy(Work("d"));
  FBusy.EndStretch();
  EXPECT_TRUE(FBusy.CursorUp());
  FBusy.EndStretch();
  EXPECT_FALSE(FBusy.CursorUp());
  EXPECT_EQ(FLog, (Log{"Show", "a up worker", "b up here", "Restore", "Show", "c up worker",
                       "d up worker", "Restore"}));
}

TEST_F(BusyKeeper, AFailedDigestInAStretchPutsTheCursorDownForTheErrorBox) {
  FBusy.BeginStretch();
  FBusy.RunBusy(Work("a"));
  EXPECT_THROW(FBusy.RunBusy([] { throw std::runtime_error("unreadable"); }), std::runtime_error);
  EXPECT_FALSE(FBusy.CursorUp());
  FBusy.RunBusy(Work("b"));
  FBusy.EndStretch();
  EXPECT_EQ(FLog, (Log{"Show", "a up worker", "Restore", "Show", "b up worker", "Restore"}));
}

TEST(BusyKeeperEnd, AKeeperEndedWithTheCursorUpPutsItDown) {
  Log log;
  TIdleLoop loop;
  TLoggedCursor cursor(log);
  {
    TBusyKeeper busy(loop, cursor);
    busy.BeginStretch();
    busy.RunBusyBrief([] {});
    EXPECT_TRUE(busy.CursorUp());
  }
  EXPECT_EQ(log, (Log{"Show", "Restore"}));
}

}  // namespace
}  // namespace tressik::admin
