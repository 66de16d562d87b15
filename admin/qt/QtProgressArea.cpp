#include "QtProgressArea.h"

#include <QFontMetrics>
#include <QLabel>
#include <QProgressBar>
#include <QWidget>

#include "TextConvert.h"

namespace tressik::admin {

namespace {

QRect ToQRect(const TLayoutRect& rect) {
  return QRect(rect.left, rect.top, rect.width, rect.height);
}

}  // namespace

TQtProgressArea::TQtProgressArea(QWidget& panel)
    : FText(new QLabel(&panel)), FBar(new QProgressBar(&panel)) {
  for (QWidget* widget : {static_cast<QWidget*>(FText), static_cast<QWidget*>(FBar)}) {
    widget->setFocusPolicy(Qt::NoFocus);
    widget->hide();
  }
  // A path such as "<b>x" is a file name, never markup.
  FText->setTextFormat(Qt::PlainText);
  FBar->setTextVisible(false);
  FTimer.setInterval(static_cast<int>(TWorkProgress::kLookEvery.count()));
  QObject::connect(&FTimer, &QTimer::timeout, [this] { Look(); });
}

void TQtProgressArea::Place(const TFormLayout& layout) {
  FText->setGeometry(ToQRect(layout.progressText));
  FBar->setGeometry(ToQRect(layout.progressBar));
}

void TQtProgressArea::Watch(const TWorkProgress* progress) {
  FProgress = progress;
  if (progress == nullptr) {
    FTimer.stop();
    Hide();
    return;
  }
  FTimer.start();
}

void TQtProgressArea::Hide() {
  FText->hide();
  FBar->hide();
}

void TQtProgressArea::Look() {
  const std::optional<TProgressReport> report =
      FProgress != nullptr ? FProgress->Report(TWorkProgress::TClock::now()) : std::nullopt;
  if (!report || FBar->width() == 0) {
    Hide();
    return;
  }
  // A long path keeps its end, the file's own name, in sight.
  const QString text = ToQString(report->text);
  FText->setText(FText->fontMetrics().elidedText(text, Qt::ElideMiddle, FText->width()));
  if (report->size < 0) {
    FBar->setRange(0, 0);  // only that work goes on
  } else {
    FBar->setRange(0, 100);
    FBar->setValue(report->Percent());
  }
  FText->show();
  FBar->show();
}

}  // namespace tressik::admin
