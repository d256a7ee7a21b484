// CPU wake threads: the Windows counterpart of the low-latency request.
#include <atomic>

#include "base/process.h"

namespace brivo {
namespace {
std::atomic<int32_t> g_holders{0};
}  // namespace

void SetLowLatency(bool on) {
  if (on)
    g_holders.fetch_add(1);
  else
    g_holders.fetch_sub(1);
}

int32_t LowLatencyHolders() { return g_holders.load(); }

}  // namespace brivo
