#pragma once
// The worker hand-off's view of the window's message loop on Windows: while the window's
// thread waits for a digest, it keeps taking its messages, so the window repaints and
// answers the system (which never marks it "Not responding" and offers to close it,
// losing unsaved edits); keys, mouse clicks and close requests are dropped meanwhile, so
// nothing else can start.

#include "WindowLoop.h"

namespace tressik::admin {

class TWinWindowLoop : public TWindowLoop {
 public:
  void TurnOnce() override;
  std::unique_ptr<TLoopWait> NewWait() override;
};

}  // namespace tressik::admin
