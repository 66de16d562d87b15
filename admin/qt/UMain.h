#pragma once
// The main window Form1 of class TForm1: the hash list in a list box, five buttons in a
// bar along the bottom, and the file dialog for "Add file". The widgets only forward:
// every decision is made by TForm1Handlers, every slot runs through RunGuarded.

#include <QWidget>
#include <memory>

#include "FormServices.h"
#include "UMainHandlers.h"

class QFileDialog;
class QGroupBox;
class QListView;
class QPushButton;
class QSessionManager;

namespace tressik::admin {

inline constexpr const char* kFormCaption = "Orvalde Backup files check administration";

class TListBoxModel;
class TQtFormUi;
class TQtListBox;

class TForm1 : public QWidget {
  Q_OBJECT

 public:
  explicit TForm1(TFormServices services = TFormServices::System());
  ~TForm1() override;

  // Runs FormShow (an error box, if any, comes before the window), then shows the window
  // centred on the screen's work area with the keyboard focus on the list.
  void ShowFirst();

  TForm1Handlers& Handlers() { return *FHandlers; }
  const TQtFormUi& Ui() const { return *FUi; }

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

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void CreateControls();
  void SetLook();
  void SetTabOrder();
  // The window, frame included, in the middle of the screen's work area.
  void CentreOnWorkArea();
  void ConnectHandlers();
  // Runs one handler guarded; a handler never starts while another runs (a question or a
  // digest is open), whatever route the click took.
  bool RunHandler(const std::function<void()>& handler);
  // The close question; false keeps the window (Cancel, or a failed save on Yes).
  bool CloseQuery();
  void CommitData(QSessionManager& manager);

  TFormServices FServices;
  std::unique_ptr<TListBoxModel> FModel;
  std::unique_ptr<TQtListBox> FListBox;
  std::unique_ptr<TQtFormUi> FUi;
  std::unique_ptr<TForm1Handlers> FHandlers;
  bool FHandlerRunning = false;
};

}  // namespace tressik::admin
