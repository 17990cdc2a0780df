#pragma once
// The one way tests wait: check a condition, do one step of waiting, until the
// condition holds or the time is up. SpinUntil.h makes the step a turn of the Qt
// event loop; without an event loop the step is a short sleep.

#include <chrono>
#include <thread>

namespace tervane::testing {

template <typename Done, typename Step>
bool WaitUntil(Done done, int timeoutMs, Step step) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done() && std::chrono::steady_clock::now() < until) step();
  return done();
}

// Polls `done` every 10 ms, for conditions that another process or thread makes true.
template <typename Done>
bool WaitUntil(Done done, int timeoutMs = 5000) {
  return WaitUntil(done, timeoutMs, [] { std::this_thread::sleep_for(std::chrono::milliseconds(10)); });
}

}  // namespace tervane::testing
