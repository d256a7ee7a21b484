// What a started camera delivers, for tests that wait on it: the image events
// of the pull mode (its event callback) and the frame records of the push mode
// (its V2 data callback). The default waits only end a failing run.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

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
  unsigned Count() {
    std::lock_guard<std::mutex> l(lock);
    return count;
  }
  // False when fewer than n images came within the wait.
  bool WaitFor(unsigned n, std::chrono::seconds wait = std::chrono::seconds(120)) {
    std::unique_lock<std::mutex> l(lock);
    return changed.wait_for(l, wait, [&] { return count >= n; });
  }
};

// Frame records of the push mode, in delivery order.
struct FrameLog {
  std::mutex lock;  // guards infos
  std::condition_variable changed;
  std::vector<PylvexFrameInfoV2> infos;
  static void OnFrame(const void*, const PylvexFrameInfoV2* info, int, void* ctx) {
    auto* f = static_cast<FrameLog*>(ctx);
    std::lock_guard<std::mutex> l(f->lock);
    f->infos.push_back(*info);
    f->changed.notify_all();
  }
  bool WaitFor(size_t n, int seconds = 120) {
    std::unique_lock<std::mutex> l(lock);
    return changed.wait_for(l, std::chrono::seconds(seconds), [&] { return infos.size() >= n; });
  }
  std::vector<PylvexFrameInfoV2> Snapshot() {
    std::lock_guard<std::mutex> l(lock);
    return infos;
  }
};

}  // namespace brivo::testing
