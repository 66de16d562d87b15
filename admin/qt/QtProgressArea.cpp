#include "QtProgressArea.h"

#include <QFontMetrics>
#include <QLabel>
#include <QProgressBar>
#include <QWidget>
#include <algorithm>
#include <string_view>

#include "Platform.h"
#include "TextConvert.h"

namespace tressik::admin {

namespace {

QRect ToQRect(const TLayoutRect& rect) {
  return QRect(rect.left, rect.top, rect.width, rect.height);
}

// A long path gives up the middle of its folder first: "entry N of M: " stays whole, and
// so does the file's own name while there is room for it.
QString Shortened(const TProgressReport& report, const QFontMetrics& metrics, int width) {
  const std::u16string_view text(report.text);
  const std::u16string_view path = text.substr(report.nameAt);
  const QString head = ToQString(text.substr(0, report.nameAt));
  const int room = width - metrics.horizontalAdvance(head);
  const QString whole = ToQString(path);
  if (metrics.horizontalAdvance(whole) <= room) return head + whole;
  const std::size_t nameStart = platform::NameStart(path);
  const QString name = ToQString(path.substr(nameStart));
  const int folderRoom = room - metrics.horizontalAdvance(name);
  if (nameStart > 0 && folderRoom > metrics.horizontalAdvance(QStringLiteral("\u2026"))) {
    const QString folder = ToQString(path.substr(0, nameStart));
    return head + metrics.elidedText(folder, Qt::ElideMiddle, folderRoom) + name;
  }
  return head + metrics.elidedText(whole, Qt::ElideMiddle, std::max(0, room));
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
  FText->setText(Shortened(*report, FText->fontMetrics(), FText->width()));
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
