// The one clock of the application: tick counts and timers read it, tests replace it with a clock they move.
#pragma once

#include <cstdint>
#include <mutex>

#include "platform/win32.h"

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds of a monotonic clock.
  virtual uint64_t NowMs() const = 0;
};

// The system's monotonic clock.
class SystemClock final : public Clock {
 public:
  uint64_t NowMs() const override;
};

// A clock that moves only when told; timers fire as it passes their time (Advance).
class FakeClock final : public Clock {
 public:
  explicit FakeClock(uint64_t startMs = 1000) : now_(startMs) {}
  uint64_t NowMs() const override;
  // Moves the clock and fires every timer that falls due on the way, in time order.
  void Advance(uint64_t ms);

 private:
  mutable std::mutex lock_;  // guards now_
  uint64_t now_;
};

// The clock in force (the system clock unless a test set another); never null.
Clock& CurrentClock();
// Installs a clock (null: the system clock again); returns the previous one. User-interface thread only.
Clock* SetCurrentClock(Clock* clock);

DWORD GetTickCount();
uint64_t GetTickCount64();
