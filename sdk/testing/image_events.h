// Counts the image events of a started camera (its event callback), for
// tests that pull frames as they come.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "brivo/pylvex.h"

namespace brivo::testing {

struct Images {
  std::mutex lock;  // guards count
  std::condition_variable changed;
  unsigned count = 0;
  static void On(uint32_t event, void* ctx) {
    auto* s = static_cast<Images*>(ctx);
    if (event != PYLVEX_EVENT_IMAGE) return;
    std::lock_guard<std::mutex> l(s->lock);
    ++s->count;
    s->changed.notify_all();
  }
  // False when fewer than n images came within the wait.
  bool WaitFor(unsigned n, std::chrono::seconds wait = std::chrono::seconds(20)) {
    std::unique_lock<std::mutex> l(lock);
    return changed.wait_for(l, wait, [&] { return count >= n; });
  }
};

}  // namespace brivo::testing
