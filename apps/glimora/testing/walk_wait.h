// The walks' wait on an event: the program's own event loop keeps running while the test is polled.
#pragma once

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

}  // namespace glimora_testing
