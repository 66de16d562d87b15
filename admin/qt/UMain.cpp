#include "UMain.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFontDatabase>
#include <QGroupBox>
#include <QListView>
#include <QPushButton>
#include <QScreen>
#include <QSessionManager>

#include "AppTitle.h"
#include "FormLayout.h"
#include "HandlerGuard.h"
#include "ListBoxDelegate.h"
#include "ListBoxModel.h"
#include "OpenDialogRights.h"
#include "Platform.h"
#include "QtFormUi.h"
#include "QtListBox.h"
#include "TextConvert.h"

namespace tressik::admin {

namespace {

QPushButton* MakeButton(const char* caption, QWidget* panel) {
  // No "&" in the captions: the buttons have no access keys. Outside a dialog a push
  // button would still turn default when focused with autoDefault on.
  auto* button = new QPushButton(QString::fromLatin1(caption), panel);
  button->setAutoDefault(false);
  button->setDefault(false);
  return button;
}

// Qt's Unicode lower case, as the title of a program named in any script deserves.
std::u16string LowerCase(std::u16string_view text) {
  return ToU16(ToQString(text).toLower());
}

QRect ToQRect(const TLayoutRect& rect) {
  return QRect(rect.left, rect.top, rect.width, rect.height);
}

// The title of the boxes follows the program file's own name; the name Qt was started
// under serves only when the system cannot tell the program's path.
QString BoxTitle(const TFormServices& services) {
  try {
    return ToQString(ApplicationTitle(services.programPath(), LowerCase));
  } catch (...) {
    return ToQString(ApplicationTitle(ToU16(QCoreApplication::applicationFilePath()), LowerCase));
  }
}

}  // namespace

TForm1::TForm1(TFormServices services) : FServices(std::move(services)) {
  CreateControls();
  SetLook();
  SetTabOrder();
  FModel = std::make_unique<TListBoxModel>();
  ListBox1->setModel(FModel.get());
  FListBox = std::make_unique<TQtListBox>(*ListBox1, *FModel);
  FUi = std::make_unique<TQtFormUi>(*this, *OpenDialog1, BoxTitle(FServices));
  FHandlers = std::make_unique<TForm1Handlers>(*FListBox, *FUi, FServices);
  ConnectHandlers();
  resize(kInitialClientSize.width, kInitialClientSize.height);
}

TForm1::~TForm1() {
  // The view lets go of the model before the model goes.
  ListBox1->setModel(nullptr);
}

void TForm1::CreateControls() {
  GroupBox1 = new QGroupBox(this);
  ListBox1 = new QListView(GroupBox1);
  Panel1 = new QWidget(this);
  bAdd = MakeButton("Add file", Panel1);
  bDel = MakeButton("Delete hash code", Panel1);
  bCheck = MakeButton("Verify hash codes", Panel1);
  BitBtn2 = MakeButton("Save", Panel1);
  BitBtn1 = MakeButton("Close", Panel1);
  OpenDialog1 = new QFileDialog(this);
  // Every default: the system's title, no filter, no folder of its own, one file, and a
  // typed name that need not exist.
  OpenDialog1->setFileMode(QFileDialog::AnyFile);
  OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);
  ConfineOpenDialog(*OpenDialog1, platform::RunsAsAdministrator());
}

void TForm1::SetLook() {
  setWindowTitle(QString::fromLatin1(kFormCaption));
  if (QFontDatabase::families().contains(QStringLiteral("Tahoma"))) {
    setFont(QFont(QStringLiteral("Tahoma"), 8));
  }
  QPalette look = palette();
  look.setColor(QPalette::Window, look.color(QPalette::Button));
  setPalette(look);
  setAutoFillBackground(true);

  ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
  ListBox1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ListBox1->setUniformItemSizes(true);
  ListBox1->setWordWrap(false);
  ListBox1->setTextElideMode(Qt::ElideNone);
  ListBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  ListBox1->setItemDelegate(new TListBoxDelegate(ListBox1));
  ListBox1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

void TForm1::SetTabOrder() {
  // The list, then "Close", "Delete hash code", "Add file", "Save", "Verify hash codes".
  QWidget::setTabOrder(ListBox1, BitBtn1);
  QWidget::setTabOrder(BitBtn1, bDel);
  QWidget::setTabOrder(bDel, bAdd);
  QWidget::setTabOrder(bAdd, BitBtn2);
  QWidget::setTabOrder(BitBtn2, bCheck);
}

void TForm1::ConnectHandlers() {
  TForm1Handlers& handlers = *FHandlers;
  connect(bAdd, &QPushButton::clicked, this,
          [this, &handlers] { RunHandler([&handlers] { handlers.bAddClick(); }); });
  connect(bDel, &QPushButton::clicked, this,
          [this, &handlers] { RunHandler([&handlers] { handlers.bDelClick(); }); });
  connect(bCheck, &QPushButton::clicked, this,
          [this, &handlers] { RunHandler([&handlers] { handlers.bCheckClick(); }); });
  connect(BitBtn2, &QPushButton::clicked, this,
          [this, &handlers] { RunHandler([&handlers] { handlers.BitBtn2Click(); }); });
  connect(BitBtn1, &QPushButton::clicked, this,
          [this, &handlers] { RunHandler([&handlers] { handlers.BitBtn1Click(); }); });
  auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (application != nullptr) {
    connect(application, &QGuiApplication::commitDataRequest, this,
            [this](QSessionManager& manager) { CommitData(manager); });
  }
}

bool TForm1::RunHandler(const std::function<void()>& handler) {
  if (FHandlerRunning) return false;
  FHandlerRunning = true;
  const bool ended = RunGuarded(*FUi, handler);
  FHandlerRunning = false;
  return ended;
}

void TForm1::ShowFirst() {
  RunHandler([this] { FHandlers->FormShow(); });
  CentreOnWorkArea();
  show();
  // The frame is known once the window is shown (where the platform tells it at once).
  if (frameGeometry().size() != size()) CentreOnWorkArea();
  ListBox1->setFocus();
}

void TForm1::CentreOnWorkArea() {
  const QScreen* where = screen();
  if (where == nullptr) return;
  const QRect area = where->availableGeometry();
  const QSize outer = frameGeometry().size();
  move(area.center() - QPoint(outer.width() / 2, outer.height() / 2));
}

void TForm1::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const TFormLayout layout = PlaceControls({width(), height()});
  GroupBox1->setGeometry(ToQRect(layout.groupBox));
  ListBox1->setGeometry(ToQRect(layout.listBox));
  Panel1->setGeometry(ToQRect(layout.panel));
  bAdd->setGeometry(ToQRect(layout.add));
  bDel->setGeometry(ToQRect(layout.del));
  bCheck->setGeometry(ToQRect(layout.check));
  BitBtn2->setGeometry(ToQRect(layout.save));
  BitBtn1->setGeometry(ToQRect(layout.close));
}

bool TForm1::CloseQuery() {
  bool canClose = false;
  RunHandler([this, &canClose] {
    bool CanClose = true;
    FHandlers->FormCloseQuery(CanClose);
    canClose = CanClose;
  });
  return canClose;
}

void TForm1::closeEvent(QCloseEvent* event) {
  // While a question or a digest is open, the close request waits for nothing: it is
  // refused, and the person can ask again afterwards.
  event->setAccepted(!FHandlerRunning && CloseQuery());
}

void TForm1::CommitData(QSessionManager& manager) {
  if (!FHandlers->modified) return;
  // A log-off in the middle of a handler cannot ask now; unsaved changes refuse it.
  if (FHandlerRunning || !manager.allowsInteraction()) {
    if (FHandlerRunning) manager.cancel();
    return;
  }
  const bool goAhead = CloseQuery();
  manager.release();
  if (!goAhead) manager.cancel();
}

}  // namespace tressik::admin
