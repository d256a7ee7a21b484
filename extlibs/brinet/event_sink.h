// Test helper: the events of the library's one callback, waited for with a bound.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "brinet/strelnet.h"

namespace brinet::test {

// Records the events passed to its callback in one process-wide list, so that a test thread can
// count them or wait for them. Callback runs on whichever thread emits, appends under the lock and
// wakes the waiters, which then count the whole list again. Counts add up since the last Clear, so
// a test clears the sink before the action it wants to observe.
struct EventSink {
  struct Event {
    unsigned event, value;
    void* ctx;
    void* handle;
    int32_t detail;
  };
  std::mutex lock;
  std::condition_variable changed;
  std::vector<Event> events;

  static void Callback(unsigned event, unsigned value, void* ctx, StrelnetEventExtra* extra) {
    // ctx is only recorded, never used to find the sink, so a test may pass whatever context it
    // wants to check.
    auto* self = Instance();
    std::lock_guard<std::mutex> hold(self->lock);
    self->events.push_back({event, value, ctx, extra ? extra->handle : nullptr, extra ? extra->detail : 0});
    self->changed.notify_all();
  }
  static EventSink* Instance() {
    static EventSink sink;
    return &sink;
  }
  void Clear() {
    std::lock_guard<std::mutex> hold(lock);
    events.clear();
  }
  int Count(unsigned event, void* handle = nullptr) {
    std::lock_guard<std::mutex> hold(lock);
    return CountLocked(event, handle);
  }
  // Waits until n events of that kind (of that handle, unless null; with
  // that detail, unless 0) came.
  bool WaitFor(unsigned event, int n, int timeoutMs, void* handle = nullptr, int32_t detail = 0) {
    std::unique_lock<std::mutex> hold(lock);
    // Events already listed count too: with two matching ones present, n = 2 returns at once.
    return changed.wait_for(hold, std::chrono::milliseconds(timeoutMs),
                            [&] { return CountLocked(event, handle, detail) >= n; });
  }
  int Count(unsigned event, void* handle, int32_t detail) {
    std::lock_guard<std::mutex> hold(lock);
    return CountLocked(event, handle, detail);
  }

 private:
  int CountLocked(unsigned event, void* handle, int32_t detail = 0) {
    int n = 0;
    for (const auto& e : events)
      if (e.event == event && (!handle || e.handle == handle) && (!detail || e.detail == detail)) ++n;
    return n;
  }
};

}  // namespace brinet::test
