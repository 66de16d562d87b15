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
#include <array>

#include "AppTitle.h"
#include "FormLayout.h"
#include "ListBoxDelegate.h"
#include "ListBoxModel.h"
#include "OpenDialogRights.h"
#include "Platform.h"
#include "QtListBox.h"
#include "TextConvert.h"

namespace tressik::admin {

namespace {

QPushButton* MakeButton(TControl control, QWidget* panel) {
  // Outside a dialog a push button would still turn default when focused with autoDefault
  // on.
  auto* button = new QPushButton(ToQString(Caption(control)), panel);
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

}  // namespace

TForm1::TForm1(TFormServices services) {
  CreateControls();
  SetLook();
  SetTabOrder();
  FModel = std::make_unique<TListBoxModel>();
  ListBox1->setModel(FModel.get());
  FListBox = std::make_unique<TQtListBox>(*ListBox1, *FModel);
  FShell = std::make_unique<TQtFormShell>(*this, *OpenDialog1);
  // The name Qt was started under serves only when the system cannot tell the program's
  // path.
  std::u16string title =
      BoxTitle(services.programPath, ToU16(QCoreApplication::applicationFilePath()), LowerCase);
  FSession = std::make_unique<TFormSession>(*FShell, FWindowLoop, FWaitCursor, *FListBox,
                                            std::move(services), std::move(title));
  ConnectEvents();
  // Below it the buttons of the bar would overlap.
  setMinimumSize(kMinimumClientSize.width, kMinimumClientSize.height);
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
  bAdd = MakeButton(TControl::kAdd, Panel1);
  bDel = MakeButton(TControl::kDel, Panel1);
  bCheck = MakeButton(TControl::kCheck, Panel1);
  BitBtn2 = MakeButton(TControl::kSave, Panel1);
  BitBtn1 = MakeButton(TControl::kClose, Panel1);
  OpenDialog1 = new QFileDialog(this);
  // Every default: the system's title, no filter, no folder of its own, one file, and a
  // typed name that need not exist.
  OpenDialog1->setFileMode(QFileDialog::AnyFile);
  OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);
  ConfineOpenDialog(*OpenDialog1, platform::RunsAsAdministrator());
}

QWidget* TForm1::Widget(TControl control) const {
  const std::array<QWidget*, kControls.size()> widgets = {GroupBox1, ListBox1, bAdd,   bDel,
                                                          bCheck,    BitBtn2,  BitBtn1};
  return widgets[Index(control)];
}

void TForm1::SetLook() {
  setWindowTitle(ToQString(kFormCaption));
  if (const QString face = ToQString(kFontFace); QFontDatabase::families().contains(face)) {
    setFont(QFont(face, kFontPoints));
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
  for (size_t i = 1; i < kTabOrder.size(); ++i) {
    QWidget::setTabOrder(Widget(kTabOrder[i - 1]), Widget(kTabOrder[i]));
  }
}

void TForm1::ConnectEvents() {
  for (const TControl control : kButtons) {
    connect(static_cast<QPushButton*>(Widget(control)), &QPushButton::clicked, this,
            [this, control] { FSession->Click(control); });
  }
  auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (application != nullptr) {
    connect(application, &QGuiApplication::commitDataRequest, this,
            [this](QSessionManager& manager) { CommitData(manager); });
  }
}

void TForm1::ShowFirst() {
  FSession->FormShow();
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
  Panel1->setGeometry(ToQRect(layout.panel));
  for (const TControl control : kControls) {
    Widget(control)->setGeometry(ToQRect(PlaceInParent(layout, control)));
  }
}

void TForm1::closeEvent(QCloseEvent* event) {
  event->setAccepted(FSession->CloseRequested());
}

void TForm1::CommitData(QSessionManager& manager) {
  // The interaction token, once taken, is given back before a refusal.
  bool asked = false;
  const bool goAhead =
      FSession->EndSessionQuery([&] { return asked = manager.allowsInteraction(); });
  if (asked) manager.release();
  if (!goAhead) manager.cancel();
}

}  // namespace tressik::admin
