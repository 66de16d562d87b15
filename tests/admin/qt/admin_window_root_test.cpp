// The window's file dialog changes no file: no rename, delete or new folder, for any
// user, and as root Qt's own dialog, which keeps to that. The real dialog of the real
// window under Qt's offscreen platform (CI runs as root).

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <filesystem>
#include <memory>
#include <string>

#include "OpenDialogRights.h"
#include "Platform.h"
#include "TestSupport.h"
#include "UMain.h"
#include "Utf8.h"
#include "WindowDriver.h"

namespace tressik::admin {
namespace {

using test::TWindowDriver;

// What the dialog offers that would change a file: the model's writability (the Delete
// key, drag and drop, a name edited in place) and the button for a new folder.
void ExpectOffersNoChange(const QFileDialog& dialog) {
  EXPECT_TRUE(dialog.testOption(QFileDialog::ReadOnly));
  const auto* model = dialog.findChild<QFileSystemModel*>();
  ASSERT_NE(model, nullptr);
  EXPECT_TRUE(model->isReadOnly());
  const auto* newFolder = dialog.findChild<QToolButton*>(QStringLiteral("newFolderButton"));
  ASSERT_NE(newFolder, nullptr);
  EXPECT_FALSE(newFolder->isEnabled());
}

// The entries of the context menu that would change a file, as "caption" for each one
// offered (visible and enabled).
QStringList ChangesOffered(const QMenu& menu) {
  QStringList offered;
  for (const QAction* action : menu.actions()) {
    const QString caption = action->text().remove(QLatin1Char('&'));
    const bool changes = caption == QLatin1String("Rename") || caption == QLatin1String("Delete") ||
                         caption == QLatin1String("New Folder");
    if (changes && action->isVisible() && action->isEnabled()) offered << caption;
  }
  return offered;
}

TEST(AdminWindowRootTest, ConfinedDialogIsReadOnlyAndQtsOwnForAnAdministrator) {
  for (const bool administrator : {false, true}) {
    QFileDialog dialog;
    ConfineOpenDialog(dialog, administrator);
    EXPECT_TRUE(dialog.testOption(QFileDialog::ReadOnly)) << administrator;
    EXPECT_EQ(dialog.testOption(QFileDialog::DontUseNativeDialog), administrator);
  }
}

// The window's own dialog, opened by "Add file": a file selected in it cannot be renamed
// (F2) or deleted, and no folder can be made.
TEST(AdminWindowRootTest, AddFileDialogChangesNoFile) {
  tressik::test::TempDir dir;
  const std::string kept = dir / "kept.txt";
  tressik::test::WriteBytes(kept, "kept");
  TFormServices services = TFormServices::System();
  services.programPath = [&dir] { return DecodeUtf8Lenient(dir / "TressikAdm"); };
  TForm1 form(std::move(services));
  form.ShowFirst();

  TWindowDriver driver;
  driver.Then("the file dialog", test::FileDialogShows, [&] {
    QFileDialog* dialog = test::ActiveFileDialog();
    EXPECT_EQ(dialog->testOption(QFileDialog::DontUseNativeDialog),
              platform::RunsAsAdministrator());
    dialog->setDirectory(QString::fromStdString(dir.Path()));
  });
  driver.Then(
      "the folder listed", [] { return test::FileDialogEntryCount() == 1; },
      [&] {
        QFileDialog* dialog = test::ActiveFileDialog();
        QListView* files = test::FileDialogFiles();
        // The person clicks the file.
        const QModelIndex file = files->model()->index(0, 0, files->rootIndex());
        QTest::mouseClick(files->viewport(), Qt::LeftButton, {}, files->visualRect(file).center());
        ASSERT_TRUE(files->selectionModel()->isSelected(file));
        ExpectOffersNoChange(*dialog);
        QTest::keyClick(files, Qt::Key_F2);
        for (const QLineEdit* editor : files->findChildren<QLineEdit*>()) {
          EXPECT_FALSE(editor->isVisible()) << "F2 opened a name editor";
        }
        QTest::keyClick(files, Qt::Key_Delete);  // a writable dialog would ask to delete
        // The person opens the file's context menu (it runs its own loop: after this step).
        const QPoint at = files->visualRect(file).center();
        QTimer::singleShot(0, files, [files, at] {
          QContextMenuEvent event(QContextMenuEvent::Mouse, at, files->viewport()->mapToGlobal(at));
          QApplication::sendEvent(files->viewport(), &event);
        });
      });
  driver.Then(
      "the context menu",
      [] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; },
      [] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        EXPECT_EQ(ChangesOffered(*menu), QStringList()) << menu->actions().size();
        menu->close();
      });
  driver.Then(
      "the context menu closed", [] { return QApplication::activePopupWidget() == nullptr; },
      [] { QTest::keyClick(test::ActiveFileDialog(), Qt::Key_Escape); });
  driver.Run([&] { QTest::mouseClick(form.bAdd, Qt::LeftButton); });
  EXPECT_EQ(tressik::test::ReadBytes(kept), "kept");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                          std::filesystem::directory_iterator()),
            1);
}

}  // namespace
}  // namespace tressik::admin
