#include "MessageBoxes.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QSpacerItem>
#include <QStyle>
#include <vector>

#include "TextConvert.h"

namespace tressik::admin {

namespace {

// A message box wide enough for its whole title, that places itself in the middle of its
// screen once its size is known.
class TScreenCentredBox : public QMessageBox {
 public:
  TScreenCentredBox(Icon icon, const QString& title, const QString& text, QWidget* parent)
      : QMessageBox(icon, title, BoxText(text), NoButton, parent) {
    // A path such as "<b>x" is a file name, never markup.
    setTextFormat(Qt::PlainText);
  }

  void CentreOnScreen() { FCentre = true; }

 protected:
  void showEvent(QShowEvent* event) override {
    KeepRoomForTheTitle();
    QMessageBox::showEvent(event);  // lays the box out: its size is final now
    if (!FCentre) return;
    const QScreen* where = parentWidget() != nullptr ? parentWidget()->screen() : screen();
    if (where == nullptr) return;
    const QRect area = where->geometry();
    move(area.center() - QPoint(width() / 2, height() / 2));
  }

 private:
  // The box sizes itself to its text, and leaves the title only a little more than the
  // title's own width: a window manager with a larger title font, or more buttons in the
  // title bar, then cuts a short box's title ("Tre…dm"). Every later layout of the box
  // keeps this minimum width, as part of its own layout.
  void KeepRoomForTheTitle() {
    auto* grid = qobject_cast<QGridLayout*>(layout());
    if (grid == nullptr || FTitleRoom != nullptr) return;
    FTitleRoom = new QSpacerItem(TitleBarWidth(*this), 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    // In the last row (the buttons'), across every column: it adds no height of its own.
    grid->addItem(FTitleRoom, grid->rowCount() - 1, 0, 1, grid->columnCount());
  }

  bool FCentre = false;
  QSpacerItem* FTitleRoom = nullptr;  // owned by the layout
};

}  // namespace

int TitleBarWidth(const QWidget& box) {
  // Title bars commonly use a bold font, at least as large as the box's own.
  QFont font = QApplication::font("QMdiSubWindowTitleBar");
  if (font.pointSizeF() < box.font().pointSizeF()) font.setPointSizeF(box.font().pointSizeF());
  font.setBold(true);
  const int title = QFontMetrics(font).horizontalAdvance(box.windowTitle());
  // A title is centred between the bar's buttons: room for three (close, maximise,
  // minimise) on either side, whichever side the window manager puts them.
  const int button = box.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &box);
  return title + 2 * 3 * button;
}

QString BoxText(const QString& text) {
  QString shown = text;
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return shown;
}

namespace {

struct TBoxButton {
  TAnswer answer;
  std::u16string_view caption;
  QMessageBox::ButtonRole role;
};

// A box's buttons, in the order they are added (Qt's button box then sorts them by role):
// the first is the default unless the request names another; a question's last answers
// Esc and the close box.
std::vector<TBoxButton> ButtonsOf(TBoxKind kind) {
  switch (kind) {
    case TBoxKind::kYesNo:
      return {{TAnswer::kYes, kYesCaption, QMessageBox::YesRole},
              {TAnswer::kNo, kNoCaption, QMessageBox::NoRole}};
    case TBoxKind::kYesNoCancel:
      return {{TAnswer::kYes, kYesCaption, QMessageBox::YesRole},
              {TAnswer::kNo, kNoCaption, QMessageBox::NoRole},
              {TAnswer::kCancel, kCancelCaption, QMessageBox::RejectRole}};
    case TBoxKind::kInfo:
    case TBoxKind::kError:
      break;
  }
  return {{TAnswer::kYes, kOkCaption, QMessageBox::AcceptRole}};
}

QMessageBox::Icon IconOf(TBoxKind kind) {
  switch (kind) {
    case TBoxKind::kYesNo:
    case TBoxKind::kYesNoCancel:
      return QMessageBox::Question;
    case TBoxKind::kError:
      return QMessageBox::Critical;
    case TBoxKind::kInfo:
      break;
  }
  return QMessageBox::NoIcon;
}

bool IsQuestion(TBoxKind kind) {
  return kind == TBoxKind::kYesNo || kind == TBoxKind::kYesNoCancel;
}

}  // namespace

TAnswer ShowBox(QWidget* parent, const TBoxRequest& request) {
  TScreenCentredBox box(IconOf(request.kind), ToQString(request.title), ToQString(request.text),
                        parent);
  // Over a shown window the error box goes where the toolkit puts it; before the window is
  // shown (a list that cannot be read at start), the window has no place yet, and the box
  // would go to the screen's corner.
  if (request.kind != TBoxKind::kError || parent == nullptr || !parent->isVisible()) {
    box.CentreOnScreen();
  }
  const std::vector<TBoxButton> buttons = ButtonsOf(request.kind);
  std::vector<QPushButton*> added;
  for (const TBoxButton& button : buttons) {
    added.push_back(box.addButton(ToQString(button.caption), button.role));
  }
  QPushButton* byDefault = added.front();
  for (size_t i = 0; i < added.size(); ++i) {
    if (buttons[i].answer == request.defaultAnswer) byDefault = added[i];
  }
  box.setDefaultButton(byDefault);
  if (IsQuestion(request.kind)) box.setEscapeButton(added.back());
  box.exec();
  for (size_t i = 0; i < added.size(); ++i) {
    if (box.clickedButton() == added[i]) return buttons[i].answer;
  }
  return buttons.back().answer;
}

}  // namespace tressik::admin
