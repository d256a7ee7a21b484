#include "platform/windows/cpu_wake.h"

#include <atomic>
#include <mutex>
#include <vector>

#include "base/log.h"
#include "base/process.h"
#include "platform/windows/startup.h"
#include "platform/windows/win_ops.h"

namespace brivo {
namespace win {
namespace {

constexpr int kMaxWakeThreads = 4;
constexpr size_t kRing = 50;

std::mutex g_lock;  // guards registration and the handle table
std::atomic<int32_t> g_refs{0};
HANDLE g_threads[kMaxWakeThreads] = {};
std::atomic<int> g_running{0};

uint64_t Ticks(const FILETIME& f) { return (static_cast<uint64_t>(f.dwHighDateTime) << 32) | f.dwLowDateTime; }

// Spins for just over one millisecond, yielding in every turn when asked.
void WaitPerfTicks(bool yield) {
  LARGE_INTEGER f{}, start{}, now{};
  Ops().QueryPerformanceFrequency(&f);
  Ops().QueryPerformanceCounter(&start);
  do {
    if (yield) Ops().Sleep(0);
    Ops().QueryPerformanceCounter(&now);
  } while (now.QuadPart - start.QuadPart <= f.QuadPart / 1000);
}

DWORD WINAPI ThreadUsage(void*) {
  BRIVO_TRACE("%s: <--", "thread_usage");
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_IDLE);
  struct Sample {
    uint64_t kernel, user, idle;
  };
  std::vector<Sample> ring;
  ring.reserve(kRing);
  size_t oldest = 0;
  while (g_refs.load(std::memory_order_relaxed) > 0) {
    FILETIME idle{}, kernel{}, user{};
    Ops().GetSystemTimes(&idle, &kernel, &user);
    const Sample s{Ticks(kernel), Ticks(user), Ticks(idle)};
    bool yield = false;
    if (ring.size() < kRing) {
      ring.push_back(s);
    } else {
      ring[oldest] = s;  // the newest replaces the oldest
      oldest = (oldest + 1) % kRing;
      const Sample& o = ring[oldest];
      yield = BusyPercent(o.kernel, o.user, o.idle, s.kernel, s.user, s.idle) >= 20;
    }
    WaitPerfTicks(yield);
  }
  BRIVO_TRACE("%s: -->", "thread_usage");
  g_running.fetch_sub(1);
  return 0;
}

// Waits for the started threads and closes their handles (never under the
// loader lock: only from the last unregistration).
void StopUsageThreads() {
  HANDLE live[kMaxWakeThreads];
  DWORD n = 0;
  for (HANDLE& h : g_threads)
    if (h) {
      live[n++] = h;
      h = nullptr;
    }
  if (n) Ops().WaitForMultipleObjects(n, live, TRUE, INFINITE);
  for (DWORD i = 0; i < n; ++i) Ops().CloseHandle(live[i]);
}

}  // namespace

uint64_t BusyPercent(uint64_t kernel0, uint64_t user0, uint64_t idle0, uint64_t kernel1, uint64_t user1,
                     uint64_t idle1) {
  const uint64_t total = (kernel1 - kernel0) + (user1 - user0);
  const uint64_t idle = idle1 - idle0;
  if (total == 0 || idle > total) return 0;
  return (total - idle) * 100 / total;
}

void RegisterCpuLatency(bool on) {
  const uint32_t count = Startup().wakeThreads;
  if (count == 0) return;
  std::lock_guard<std::mutex> lock(g_lock);
  if (on) {
    if (g_refs.fetch_add(1) != 0) return;
    BRIVO_TRACE("%s", "register_cpu_latency");
    for (uint32_t i = 0; i < count && i < kMaxWakeThreads; ++i) {
      g_threads[i] = CreateThread(nullptr, 0, ThreadUsage, nullptr, 0, nullptr);
      if (g_threads[i]) g_running.fetch_add(1);  // a thread that did not start is simply missing
    }
  } else {
    if (g_refs.load() <= 0 || g_refs.fetch_sub(1) != 1) return;
    BRIVO_TRACE("%s", "register_cpu_latency");
    StopUsageThreads();
  }
}

int RunningWakeThreads() { return g_running.load(); }

void ReleaseWakeThreadsAtDetach() {
  // The threads see the count at 0 and end within about a millisecond; their
  // handles go with the process.
  g_refs.store(0);
}

}  // namespace win

void SetLowLatency(bool on) { win::RegisterCpuLatency(on); }
int32_t LowLatencyHolders() { return win::g_refs.load(); }

}  // namespace brivo
