// The image events of a pull-mode stream, counted for a consumer that waits
// for the next one.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "brivo/pylvex.h"

namespace brivo::bench {

struct ImageEvents {
  std::mutex mutex;  // guards pending
  std::condition_variable cond;
  uint32_t pending = 0;
  static void On(uint32_t code, void* ctx) {
    if (code != PYLVEX_EVENT_IMAGE) return;
    auto* e = static_cast<ImageEvents*>(ctx);
    {
      std::lock_guard<std::mutex> l(e->mutex);
      ++e->pending;
    }
    e->cond.notify_one();
  }
  // Takes one image event; false when none came within the wait.
  bool Take(std::chrono::seconds wait) {
    std::unique_lock<std::mutex> l(mutex);
    if (!cond.wait_for(l, wait, [&] { return pending > 0; })) return false;
    --pending;
    return true;
  }
};

}  // namespace brivo::bench
