#include "InputSwallower.h"

#include <QCoreApplication>
#include <QEvent>

namespace tressik::admin {

namespace {

// True for the events the filter drops.
bool IsInput(const QEvent& event) {
  switch (event.type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::InputMethod:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::Close:
      return true;
    default:
      return false;
  }
}

}  // namespace

TInputSwallower::TInputSwallower() {
  QCoreApplication::instance()->installEventFilter(this);
}

TInputSwallower::~TInputSwallower() {
  QCoreApplication::instance()->removeEventFilter(this);
}

bool TInputSwallower::eventFilter(QObject* watched, QEvent* event) {
  if (!IsInput(*event)) return QObject::eventFilter(watched, event);
  // A close event arrives accepted: left so, the window would close anyway.
  event->ignore();
  // True ends delivery: the watched object never gets the event.
  return true;
}

}  // namespace tressik::admin
