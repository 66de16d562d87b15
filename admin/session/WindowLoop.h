#pragma once
// What the worker hand-off needs of the window's own event loop, whatever toolkit runs it:
// turning it while the window's thread waits, so that the window repaints and answers the
// system's liveness checks, while input and close requests are dropped, so that nothing
// else can start meanwhile. Each shell implements it on its toolkit's loop.

#include <memory>

namespace tressik::admin {

// One wait of the window's thread, turning the loop until it is woken.
class TLoopWait {
 public:
  virtual ~TLoopWait() = default;
  // Turns the window's loop, input and close requests dropped, until Wake has been
  // called; returns at once when Wake came first. It may also return early when the
  // application is ending.
  virtual void Run() = 0;
  // Ends Run. Called once, from any thread.
  virtual void Wake() = 0;
};

class TWindowLoop {
 public:
  virtual ~TWindowLoop() = default;
  // Lets the window's loop handle what is waiting (painting, the system's messages), with
  // input and close requests dropped, and returns.
  virtual void TurnOnce() = 0;
  // A wait to be woken by the worker, made before the worker may wake it.
  virtual std::unique_ptr<TLoopWait> NewWait() = 0;
};

}  // namespace tressik::admin
