#include "WindowDriver.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>

namespace tressik::admin::test {

namespace {

constexpr int kTickMs = 5;
constexpr int kGiveUpTicks = 60000 / kTickMs;

std::string IconName(QMessageBox::Icon icon) {
  switch (icon) {
    case QMessageBox::NoIcon:
      return "none";
    case QMessageBox::Question:
      return "question";
    case QMessageBox::Information:
      return "information";
    case QMessageBox::Warning:
      return "warning";
    case QMessageBox::Critical:
      return "error";
  }
  return "?";
}

}  // namespace

QMessageBox* ActiveBox() {
  return qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
}

QFileDialog* ActiveFileDialog() {
  return qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
}

bool FileDialogShows() {
  return ActiveFileDialog() != nullptr && ActiveFileDialog()->isVisible();
}

QListView* FileDialogFiles() {
  QFileDialog* dialog = ActiveFileDialog();
  return dialog == nullptr ? nullptr : dialog->findChild<QListView*>(QStringLiteral("listView"));
}

int FileDialogEntryCount() {
  const QListView* files = FileDialogFiles();
  return files == nullptr ? -1 : files->model()->rowCount(files->rootIndex());
}

std::string DescribeBox(const QMessageBox& box) {
  QString text = box.text();
  text.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
  text.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
  QStringList buttons;
  for (const QAbstractButton* button : box.buttons()) buttons << button->text();
  // Their order is the platform's button layout; the set is what the box offers.
  buttons.sort();
  const QPushButton* defaultButton = box.defaultButton();
  return (box.windowTitle() + QLatin1Char('|')).toStdString() + IconName(box.icon()) + "|" +
         text.toStdString() + "|" + buttons.join(QLatin1Char(',')).toStdString() + "|" +
         (defaultButton != nullptr ? defaultButton->text().toStdString() : std::string("-"));
}

TWindowDriver::TWindowDriver() {
  FTimer.setInterval(kTickMs);
  QObject::connect(&FTimer, &QTimer::timeout, [this] { Poll(); });
}

TWindowDriver::~TWindowDriver() = default;

TWindowDriver& TWindowDriver::Then(std::string what, std::function<bool()> condition,
                                   std::function<void()> action) {
  FSteps.push_back({std::move(what), std::move(condition), std::move(action)});
  return *this;
}

TWindowDriver& TWindowDriver::AnswerBox(int key) {
  return Then(
      "a message box", [] { return ActiveBox() != nullptr && ActiveBox()->isVisible(); },
      [this, key] {
        QMessageBox* box = ActiveBox();
        FSeen.push_back(DescribeBox(*box));
        QTest::keyClick(box, static_cast<Qt::Key>(key));
        WaitUntilGone(box);
      });
}

void TWindowDriver::WaitUntilGone(QWidget* answered) {
  // A key may click its button a moment later (animated): the next step must not take
  // the box it answered for a new one.
  QPointer<QWidget> watched(answered);
  Then(
      "the answered box to close", [watched] { return watched.isNull() || !watched->isVisible(); },
      [] {});
  // Then() appended the wait last; it belongs right after the step that answered.
  FSteps.push_front(std::move(FSteps.back()));
  FSteps.pop_back();
}

TWindowDriver& TWindowDriver::AnswerFileDialog(const std::string& path) {
  return Then("the file dialog", FileDialogShows, [this, path] {
    QFileDialog* dialog = ActiveFileDialog();
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    FSeen.push_back("file dialog|" + dialog->windowTitle().toStdString() + "|" +
                    name->text().toStdString());
    if (path.empty()) {
      QTest::keyClick(dialog, Qt::Key_Escape);
      WaitUntilGone(dialog);
      return;
    }
    // Typed as a person types: into the focused name field of the active dialog.
    QApplication::setActiveWindow(dialog);
    name->setFocus();
    name->clear();
    QTest::keyClicks(name, QString::fromStdString(path));
    // The completion list may have opened over the field while typing; the person
    // then clicks "Open".
    if (name->completer() != nullptr && name->completer()->popup() != nullptr) {
      name->completer()->popup()->hide();
    }
    auto* buttons = dialog->findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    QPushButton* open = buttons->button(QDialogButtonBox::Open);
    ASSERT_NE(open, nullptr);
    QTest::mouseClick(open, Qt::LeftButton);
    WaitUntilGone(dialog);
  });
}

void TWindowDriver::Poll() {
  if (FSteps.empty()) return;
  Step& step = FSteps.front();
  if (step.condition()) {
    FWaitedTicks = 0;
    Step taken = std::move(step);
    FSteps.pop_front();
    taken.action();
    return;
  }
  if (++FWaitedTicks < kGiveUpTicks) return;
  ADD_FAILURE() << "waited in vain for " << step.what;
  FGaveUp = true;
  FSteps.clear();
  // Let the handler end: every box or dialog still open is dismissed.
  while (QWidget* modal = QApplication::activeModalWidget()) {
    if (auto* dialog = qobject_cast<QDialog*>(modal)) {
      dialog->reject();
    } else {
      modal->close();
    }
    QApplication::processEvents();
  }
}

void TWindowDriver::Run(const std::function<void()>& handler) {
  FTimer.start();
  handler();
  // Steps after the handler's own (for instance a queued close request) get their turn.
  if (!QTest::qWaitFor([this] { return FSteps.empty() || FGaveUp; }, 2 * 60000)) {
    ADD_FAILURE() << "the steps after the handler never ran";
  }
  FTimer.stop();
  for (const Step& step : FSteps) ADD_FAILURE() << "step never ran: " << step.what;
}

}  // namespace tressik::admin::test
