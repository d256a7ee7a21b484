// A clock for tests: time moves only when someone sleeps or the test advances
// it, so pauses, polls and timeouts run in no wall time and always alike.
#pragma once
#include <atomic>
#include <cstdint>

#include "base/clock.h"

namespace brivo::testing {

class VirtualClock final : public Clock {
 public:
  explicit VirtualClock(uint64_t startMs = 1000) : nowNs_(startMs * 1000000u) {}
  uint64_t NowNs() override { return nowNs_.load(); }
  // A sleep is an instant jump of the time.
  void SleepMs(int32_t ms) override {
    if (ms > 0) Advance(static_cast<uint32_t>(ms));
    sleeps_.fetch_add(1);
  }
  void Yield() override { yields_.fetch_add(1); }

  void Advance(uint32_t ms) { nowNs_.fetch_add(static_cast<uint64_t>(ms) * 1000000u); }
  uint64_t NowMs() const { return nowNs_.load() / 1000000u; }
  uint32_t Sleeps() const { return sleeps_.load(); }
  uint32_t Yields() const { return yields_.load(); }

 private:
  std::atomic<uint64_t> nowNs_;
  std::atomic<uint32_t> sleeps_{0};
  std::atomic<uint32_t> yields_{0};
};

// Installs a virtual clock for the life of the object.
class ScopedVirtualClock {
 public:
  explicit ScopedVirtualClock(uint64_t startMs = 1000) : clock_(startMs) { SetClock(&clock_); }
  ~ScopedVirtualClock() { SetClock(nullptr); }
  ScopedVirtualClock(const ScopedVirtualClock&) = delete;
  ScopedVirtualClock& operator=(const ScopedVirtualClock&) = delete;
  VirtualClock& operator*() { return clock_; }
  VirtualClock* operator->() { return &clock_; }

 private:
  VirtualClock clock_;
};

}  // namespace brivo::testing
