#pragma once
// The progress area of the Qt window: a line of text and a bar in the empty stretch of the
// button bar, shown only while long work reports something. Neither takes the focus or
// stands in the tab order, and both take no input.

#include <QTimer>

#include "FormLayout.h"
#include "WorkProgress.h"

class QLabel;
class QProgressBar;
class QWidget;

namespace tressik::admin {

class TQtProgressArea {
 public:
  // panel: the button bar, which owns the two widgets.
  explicit TQtProgressArea(QWidget& panel);

  // TFormShell::WatchProgress.
  void Watch(const TWorkProgress* progress);
  // Places the text and the bar as layout says.
  void Place(const TFormLayout& layout);

  QLabel* Text() const { return FText; }
  QProgressBar* Bar() const { return FBar; }

 private:
  void Look();
  void Hide();

  QLabel* FText;
  QProgressBar* FBar;
  QTimer FTimer;
  const TWorkProgress* FProgress = nullptr;
};

}  // namespace tressik::admin
