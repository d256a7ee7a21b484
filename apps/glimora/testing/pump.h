// What a test does while work runs on a worker: dispatches the window's events and the posted messages until
// the condition holds, or gives up after ms milliseconds (a hang).
#pragma once

#include <QCoreApplication>

#include <chrono>
#include <functional>
#include <thread>

#include "platform/message.h"

namespace glimora_testing {

inline bool PumpUntil(const std::function<bool()>& done, int ms = 60000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    MessageQueue::Instance().Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace glimora_testing
