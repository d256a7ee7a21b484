// Monotonic time and sleeping go through one replaceable clock so that tests of
// pauses, polls and timeouts can run in virtual time.
#pragma once
#include <cstdint>

namespace brivo {

class Clock {
 public:
  virtual ~Clock() = default;
  // Monotonic time in nanoseconds.
  virtual uint64_t NowNs() = 0;
  // Sleeps ms milliseconds (ms > 0); the real clock resumes after signals.
  virtual void SleepMs(int32_t ms) = 0;
  // Gives up the processor once (SleepMs(0)).
  virtual void Yield() = 0;
};

// The clock in force; the real monotonic clock unless a test installed another.
Clock& CurrentClock();
// Installs a clock (nullptr restores the real one). Not thread-safe against
// concurrent readers: tests install their clock before starting threads.
void SetClock(Clock* clock);

// Whole milliseconds of the monotonic clock in unsigned 32-bit arithmetic.
inline uint32_t MonotonicMs() { return static_cast<uint32_t>(CurrentClock().NowNs() / 1000000u); }

// ms == 0 yields; otherwise sleeps, resuming after signal interruptions.
void SleepMs(int32_t ms);

}  // namespace brivo
