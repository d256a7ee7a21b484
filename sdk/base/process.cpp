/*
 * Defines the process-wide switches and the small system helpers declared in the header. The
 * low-latency request is shared by its holders: the first opens the descriptor, the last closes
 * it, and a counter links the two. The other functions keep no state.
 */
#include "base/process.h"

#include <sched.h>
#if !defined(_WIN32)
#include <fcntl.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstring>

#include "base/log.h"

namespace brivo {

int32_t CpuCount = 1;
bool UsbZeroCopySupported = false;
std::atomic<bool> UsbZeroCopyEnabled{true};
std::atomic<int32_t> SlowGrabMs{-1};

#if !defined(_WIN32)
// The Windows build keeps processors awake with its CPU wake threads instead
// (sdk/platform/windows).
namespace {
std::atomic<int32_t> g_low_latency_holders{0};
int g_low_latency_fd = -1;
}  // namespace

bool KernelReleaseSupportsZeroCopy(const char* release) {
  int major = 0, minor = 0, patch = 0;
  if (!release || std::sscanf(release, "%d.%d.%d", &major, &minor, &patch) < 3) return false;
  // 4.5.9 fails on the minor number, 4.6.0 passes, and 5.0.0 passes on the major number alone.
  return major > 4 || (major == 4 && minor > 5);
}

void SetLowLatency(bool on) {
  if (on) {
    if (g_low_latency_holders.fetch_add(1) == 0 && g_low_latency_fd < 0) {
      int fd = open("/dev/cpu_dma_latency", O_WRONLY | O_CLOEXEC);
      if (fd >= 0) {
        int32_t value = 20;
        // The kernel keeps the request while the descriptor stays open.
        if (write(fd, &value, sizeof value) != static_cast<ssize_t>(sizeof value)) {
          // The holder stays counted although no request is held, so its later release still
          // balances.
          close(fd);
          return;
        }
        g_low_latency_fd = fd;
      }
    }
  } else {
    if (g_low_latency_holders.fetch_sub(1) == 1 && g_low_latency_fd >= 0) {
      close(g_low_latency_fd);
      g_low_latency_fd = -1;
    }
  }
}

int32_t LowLatencyHolders() { return g_low_latency_holders.load(); }
#endif

int ApplyThreadPriority(pthread_t thread, int32_t packed) {
  sched_param p{};
  p.sched_priority = packed & 0xFFFF;
  return pthread_setschedparam(thread, packed >> 16, &p);
}

void StripSuffix(char* str, const char* suffix) {
  size_t n = std::strlen(str), m = std::strlen(suffix);
  // The strict comparison keeps a string that is nothing but the suffix, so the result is not
  // emptied.
  if (n > m && std::strcmp(str + n - m, suffix) == 0) str[n - m] = '\0';
}

void StripUsbSuffix(char* dst, size_t dstSize, const char* src) {
  if (dstSize == 0) return;
  // Copying first leaves src untouched; a suffix cut short by a small dst no longer matches and
  // stays.
  std::snprintf(dst, dstSize, "%s", src);
  StripSuffix(dst, "(USB2.0)");
  StripSuffix(dst, "(USB3.0)");
}

}  // namespace brivo
