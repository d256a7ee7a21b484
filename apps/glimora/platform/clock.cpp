/*
 * Supplies the current time from a replaceable clock and, for the fake one, drives the timer
 * service as time is moved. Tick counts go through the clock in force, so installing another
 * changes them too.
 */
#include "platform/clock.h"

#include <chrono>

#include "platform/message.h"

uint64_t SystemClock::NowMs() const {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

uint64_t FakeClock::NowMs() const {
  std::lock_guard<std::mutex> lock(lock_);
  return now_;
}

void FakeClock::Advance(uint64_t ms) {
  uint64_t target;
  {
    std::lock_guard<std::mutex> lock(lock_);
    target = now_ + ms;
  }
  // Step to each due timer so that a periodic timer fires once per period passed.
  for (;;) {
    const uint64_t due = TimerService::Instance().NextDueMs();
    {
      std::lock_guard<std::mutex> lock(lock_);
      // From 1000, advancing 250 with a 100 ms timer stops at 1100 and 1200, then ends at 1250.
      if (due > target || due < now_) {
        now_ = target;
        break;
      }
      now_ = due;
    }
    // Fired outside the lock, because a handler that asks for the time takes the same
    // non-recursive mutex.
    TimerService::Instance().FireDue();
  }
  TimerService::Instance().FireDue();
}

namespace {
SystemClock g_system;
Clock* g_clock = &g_system;
}  // namespace

Clock& CurrentClock() { return *g_clock; }

Clock* SetCurrentClock(Clock* clock) {
  Clock* old = g_clock;
  g_clock = clock ? clock : &g_system;
  TimerService::Instance().Reschedule();
  return old == &g_system ? nullptr : old;
}

DWORD GetTickCount() { return static_cast<DWORD>(CurrentClock().NowMs()); }
uint64_t GetTickCount64() { return CurrentClock().NowMs(); }
