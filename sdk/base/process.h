// Process-wide state and small services of the library: processor count, the USB zero-copy decision, sleeping, thread
// priority, low latency.
#pragma once
#include <pthread.h>

#include <atomic>
#include <cstdint>

namespace brivo {

extern int32_t CpuCount;
extern bool UsbZeroCopySupported;
extern std::atomic<bool> UsbZeroCopyEnabled;
// Pause in ms before every bulk read submission; -1 none. The Windows build
// sets it from the machine-wide switch "SlowGrab".
extern std::atomic<int32_t> SlowGrabMs;

// Zero-copy transfer memory exists from kernel 4.6 on; a release that does not
// parse as three numbers counts as unsupported.
bool KernelReleaseSupportsZeroCopy(const char* release);

// Holds "/dev/cpu_dma_latency" open (value 20) while at least one camera asks.
void SetLowLatency(bool on);
int32_t LowLatencyHolders();

// policy = packed >> 16, priority = packed & 0xFFFF.
int ApplyThreadPriority(pthread_t thread, int32_t packed);

// Pixel formats with more than 8 bits per sample.
inline bool IsWideFormat(uint8_t code) { return code == 1 || code == 2 || code == 3 || code == 4 || code == 10; }

// Cuts suffix off str in place when str is longer than it and ends with it.
void StripSuffix(char* str, const char* suffix);
// Copies src to dst (dstSize bytes) without the "(USB2.0)" / "(USB3.0)" suffix.
void StripUsbSuffix(char* dst, size_t dstSize, const char* src);

inline int ReturnZero() { return 0; }

}  // namespace brivo
