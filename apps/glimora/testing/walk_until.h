// The walks' wait: next once test() holds (checked every 50 ms on the event loop), or fail after two minutes
// with "walk: no <what>".
#pragma once

#include <QTimer>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>

inline void WalkUntil(std::function<bool()> test, std::function<void()> next, std::function<void()> fail, const char* what) {
  auto start = std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::now());
  auto tick = std::make_shared<std::function<void()>>();
  *tick = [=] {
    if (test()) return next();
    if (std::chrono::steady_clock::now() - *start > std::chrono::minutes(2)) {
      std::fprintf(stderr, "walk: no %s\n", what);
      return fail();
    }
    QTimer::singleShot(50, [tick] { (*tick)(); });
  };
  (*tick)();
}
