#pragma once
// The worker hand-off's view of Qt's event loop: while the window's thread waits for a
// digest, a QEventLoop turns with every input event and close request filtered out.

#include "WindowLoop.h"

namespace tressik::admin {

class TQtWindowLoop : public TWindowLoop {
 public:
  void TurnOnce() override;
  std::unique_ptr<TLoopWait> NewWait() override;
};

}  // namespace tressik::admin
