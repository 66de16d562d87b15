#include "QtWindowLoop.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>

#include "InputSwallower.h"

namespace tressik::admin {

namespace {

class TQtLoopWait : public TLoopWait {
 public:
  void Run() override {
    const TInputSwallower swallower;
    FLoop.exec();
  }
  // Queued to the window's thread: a quit posted before exec() starts waits in the queue
  // and still ends the loop.
  void Wake() override { QMetaObject::invokeMethod(&FLoop, "quit", Qt::QueuedConnection); }

 private:
  QEventLoop FLoop;
};

}  // namespace

void TQtWindowLoop::TurnOnce() {
  const TInputSwallower swallower;
  QCoreApplication::processEvents();
}

std::unique_ptr<TLoopWait> TQtWindowLoop::NewWait() {
  return std::make_unique<TQtLoopWait>();
}

}  // namespace tressik::admin
