// What the library's tests share: a poster that records every message, waits on counts (never on time
// alone), and synthetic sources opened through the interface.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "capdeck/capdeck.h"

namespace capdeck_test {

struct Posted {
  void* window;
  unsigned message;
  uintptr_t wParam;
  intptr_t lParam;
};

class Poster {
 public:
  Poster() { capdeck_set_poster(&Poster::Post, this); }
  ~Poster() { capdeck_set_poster(nullptr, nullptr); }
  static int Post(void* w, unsigned m, uintptr_t wp, intptr_t lp, void* ctx) {
    auto* self = static_cast<Poster*>(ctx);
    {
      std::lock_guard<std::mutex> lock(self->lock_);
      self->all_.push_back({w, m, wp, lp});
    }
    self->cv_.notify_all();
    return 1;
  }
  size_t Count(unsigned message) const {
    std::lock_guard<std::mutex> lock(lock_);
    size_t n = 0;
    for (const Posted& p : all_) n += p.message == message;
    return n;
  }
  std::vector<Posted> Of(unsigned message) const {
    std::lock_guard<std::mutex> lock(lock_);
    std::vector<Posted> out;
    for (const Posted& p : all_)
      if (p.message == message) out.push_back(p);
    return out;
  }
  // Waits until at least n messages of that number arrived (bound: two minutes).
  bool WaitFor(unsigned message, size_t n) {
    std::unique_lock<std::mutex> lock(lock_);
    return cv_.wait_for(lock, std::chrono::minutes(2), [&] {
      size_t c = 0;
      for (const Posted& p : all_) c += p.message == message;
      return c >= n;
    });
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(lock_);
    all_.clear();
  }

 private:
  mutable std::mutex lock_;  // guards all_
  std::condition_variable cv_;
  std::vector<Posted> all_;
};

inline void* const kFrame = reinterpret_cast<void*>(0x10);
inline void* const kView = reinterpret_cast<void*>(0x20);

inline HCAPDECK OpenSynthetic(const std::u16string& id, int family = CAPDECK_FAMILY_UVC) {
  CapdeckDeviceEntry e{id.c_str(), u"Test", CAPDECK_KIND_CAMERA, family, nullptr};
  return capdeck_device(kFrame, kView, &e);
}

// The program's message numbers (the default slots).
constexpr unsigned kMsgEvent = 1128, kMsgSize = 1131, kMsgState = 1126, kMsgFrame = 2124, kMsgStill = 2125;

}  // namespace capdeck_test
