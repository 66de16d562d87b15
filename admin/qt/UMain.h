#pragma once
// The main window Form1 of class TForm1: the hash list in a list box, five buttons in a
// bar along the bottom, and the file dialog for "Add file". The widgets only forward to
// the window's session (TFormSession), which runs every handler guarded.

#include <QWidget>
#include <memory>

#include "FormControls.h"
#include "FormServices.h"
#include "FormSession.h"
#include "QtFormShell.h"
#include "QtProgressArea.h"
#include "QtWindowLoop.h"

class QFileDialog;
class QGroupBox;
class QListView;
class QPushButton;
class QSessionManager;

namespace tressik::admin {

class TListBoxModel;
class TQtListBox;

class TForm1 : public QWidget {
  Q_OBJECT

 public:
  explicit TForm1(TFormServices services = TFormServices::System());
  ~TForm1() override;

  // Runs FormShow (an error box, if any, comes before the window), then shows the window
  // centred on the screen's work area with the keyboard focus on the list.
  void ShowFirst();

  TForm1Handlers& Handlers() { return FSession->Handlers(); }
  const TFormSession& Session() const { return *FSession; }

  // The controls, under the names the rest of the system knows them by.
  QGroupBox* GroupBox1 = nullptr;
  QListView* ListBox1 = nullptr;
  QWidget* Panel1 = nullptr;
  QPushButton* bAdd = nullptr;
  QPushButton* bDel = nullptr;
  QPushButton* bCheck = nullptr;
  QPushButton* BitBtn2 = nullptr;
  QPushButton* BitBtn1 = nullptr;
  QFileDialog* OpenDialog1 = nullptr;
  // What long work reads and how far it has come, in the bar's empty stretch.
  std::unique_ptr<TQtProgressArea> Progress;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void CreateControls();
  void SetLook();
  void SetTabOrder();
  // The widget that shows control.
  QWidget* Widget(TControl control) const;
  // The window, frame included, in the middle of the screen's work area.
  void CentreOnWorkArea();
  void ConnectEvents();
  void CommitData(QSessionManager& manager);

  std::unique_ptr<TListBoxModel> FModel;
  std::unique_ptr<TQtListBox> FListBox;
  std::unique_ptr<TQtFormShell> FShell;
  TQtWindowLoop FWindowLoop;
  TQtWaitCursor FWaitCursor;
  std::unique_ptr<TFormSession> FSession;  // after everything it uses
};

}  // namespace tressik::admin
