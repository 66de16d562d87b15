#pragma once
// An application-wide event filter that drops every input event and close request while
// it is installed (from construction to destruction). Painting, timers, the window
// manager's pings and accessibility queries pass.

#include <QObject>

namespace tressik::admin {

class TInputSwallower : public QObject {
 public:
  TInputSwallower();
  ~TInputSwallower() override;
  TInputSwallower(const TInputSwallower&) = delete;
  TInputSwallower& operator=(const TInputSwallower&) = delete;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace tressik::admin
