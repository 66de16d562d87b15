#include "MessageBoxes.h"

#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>

namespace tressik::admin {

namespace {

// A message box that places itself in the middle of its screen once its size is known.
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
    QMessageBox::showEvent(event);  // lays the box out: its size is final now
    if (!FCentre) return;
    const QScreen* where = parentWidget() != nullptr ? parentWidget()->screen() : screen();
    if (where == nullptr) return;
    const QRect area = where->geometry();
    move(area.center() - QPoint(width() / 2, height() / 2));
  }

 private:
  bool FCentre = false;
};

}  // namespace

QString BoxText(const QString& text) {
  QString shown = text;
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return shown;
}

bool AskYesNoBox(QWidget* parent, const QString& text) {
  TScreenCentredBox box(QMessageBox::Question, QString::fromLatin1(kQuestionTitle), text, parent);
  box.CentreOnScreen();
  QPushButton* yes = box.addButton(QStringLiteral("&Yes"), QMessageBox::YesRole);
  QPushButton* no = box.addButton(QStringLiteral("&No"), QMessageBox::NoRole);
  box.setDefaultButton(yes);
  box.setEscapeButton(no);
  box.exec();
  return box.clickedButton() == yes;
}

TAnswer AskYesNoCancelBox(QWidget* parent, const QString& text) {
  TScreenCentredBox box(QMessageBox::Question, QString::fromLatin1(kQuestionTitle), text, parent);
  box.CentreOnScreen();
  QPushButton* yes = box.addButton(QStringLiteral("&Yes"), QMessageBox::YesRole);
  QPushButton* no = box.addButton(QStringLiteral("&No"), QMessageBox::NoRole);
  QPushButton* cancel = box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
  box.setDefaultButton(yes);
  box.setEscapeButton(cancel);
  box.exec();
  if (box.clickedButton() == yes) return TAnswer::kYes;
  if (box.clickedButton() == no) return TAnswer::kNo;
  return TAnswer::kCancel;
}

void ShowInfoBox(QWidget* parent, const QString& title, const QString& text) {
  TScreenCentredBox box(QMessageBox::NoIcon, title, text, parent);
  box.CentreOnScreen();
  box.setDefaultButton(box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole));
  box.exec();
}

void ShowErrorBox(QWidget* parent, const QString& title, const QString& text) {
  TScreenCentredBox box(QMessageBox::Critical, title, text, parent);
  box.setDefaultButton(box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole));
  box.exec();
}

}  // namespace tressik::admin
