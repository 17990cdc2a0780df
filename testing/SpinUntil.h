#pragma once
// Runs the Qt event loop until a condition holds or the time is up, for
// tests whose sockets, timers and windows are driven by that loop.

#include <QCoreApplication>

#include "WaitUntil.h"

namespace tervane::testing {

template <typename Done>
bool SpinUntil(Done done, int timeoutMs = 5000) {
  return WaitUntil(done, timeoutMs, [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 20); });
}

// Runs the event loop for `ms` milliseconds, to let whatever would happen in that time happen.
inline void SpinFor(int ms) {
  SpinUntil([] { return false; }, ms);
}

}  // namespace tervane::testing
