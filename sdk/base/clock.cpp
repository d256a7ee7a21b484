/*
 * Implements the replaceable clock: g_clock points at the real clock until SetClock swaps it, and
 * the free SleepMs goes through that pointer.
 */
#include "base/clock.h"

#include <sched.h>

#include <cerrno>
#include <ctime>

namespace brivo {
namespace {

class RealClock final : public Clock {
 public:
  uint64_t NowNs() override {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
  }
  void SleepMs(int32_t ms) override {
    // tv_nsec must stay below one second or nanosleep fails, so 1500 ms is split into 1 s and
    // 500000000 ns.
    timespec req{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
    timespec rem{};
    while (nanosleep(&req, &rem) != 0) {
      if (errno != EINTR) return;  // any other failure ends the sleep
      req = rem;
    }
  }
  void Yield() override { sched_yield(); }
};

RealClock g_real_clock;
Clock* g_clock = &g_real_clock;

}  // namespace

Clock& CurrentClock() { return *g_clock; }
void SetClock(Clock* clock) { g_clock = clock ? clock : &g_real_clock; }

void SleepMs(int32_t ms) {
  if (ms == 0) {
    g_clock->Yield();
    return;
  }
  if (ms < 0) return;
  g_clock->SleepMs(ms);
}

}  // namespace brivo
