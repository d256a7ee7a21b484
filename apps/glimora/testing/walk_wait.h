// The walks' wait on an event (the program's own event loop keeps running while the test is polled) and their
// mouse.
#pragma once

#include <QApplication>
#include <QMouseEvent>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>

namespace glimora_testing {

// Calls next once test() holds (checked every `everyMs`), or fail after two minutes.
inline void WaitFor(std::function<bool()> test, std::function<void()> next, std::function<void()> fail, const char* what,
                    int everyMs = 100) {
  auto start = std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::now());
  auto tick = std::make_shared<std::function<void()>>();
  *tick = [=] {
    if (test()) return next();
    if (std::chrono::steady_clock::now() - *start > std::chrono::minutes(2)) {
      std::fprintf(stderr, "walk: no %s\n", what);
      return fail();
    }
    QTimer::singleShot(everyMs, [tick] { (*tick)(); });
  };
  (*tick)();
}

// A press, moves in steps with the left button held, and the release, as the mouse gives them.
inline void Drag(QWidget* w, QPoint from, QPoint to) {
  auto send = [w](QEvent::Type t, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent e(t, at, w->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
  };
  send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
  for (int i = 1; i <= 8; ++i) send(QEvent::MouseMove, from + (to - from) * i / 8, Qt::NoButton, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

}  // namespace glimora_testing
