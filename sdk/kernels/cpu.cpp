#include "kernels/cpu.h"

#include <atomic>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#define BRIVO_X86 1
#endif

namespace brivo {

bool CpuHasAvx2 = false;
bool CpuHasSse41 = false;

namespace {
// -1: nothing forced; else a CpuPath value.
std::atomic<int> g_forced{-1};

#ifdef BRIVO_X86
unsigned long long ReadXcr0() {
  unsigned int lo = 0;
  unsigned int hi = 0;
  __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
  return (static_cast<unsigned long long>(hi) << 32) | lo;
}
#endif
}  // namespace

void DetectCpuFeatures() {
#ifdef BRIVO_X86
  unsigned int eax = 0;
  unsigned int ebx = 0;
  unsigned int ecx = 0;
  unsigned int edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return;
  CpuHasSse41 = (ecx & bit_SSE4_1) != 0;
  const bool osxsave = (ecx & bit_OSXSAVE) != 0;
  const bool avx = (ecx & bit_AVX) != 0;
  bool ymmSaved = false;
  if (osxsave && avx) ymmSaved = (ReadXcr0() & 0x6) == 0x6;  // XMM and YMM state
  bool avx2 = false;
  if (ymmSaved && __get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) != 0) {
    avx2 = (ebx & bit_AVX2) != 0;
  }
  CpuHasAvx2 = avx2;
#endif
}

bool CpuSupports(CpuPath path) {
  switch (path) {
    case CpuPath::Scalar:
      return true;
#ifdef BRIVO_X86
    case CpuPath::Sse2:
      return true;
    case CpuPath::Sse41:
      return CpuHasSse41;
    case CpuPath::Avx2:
      return CpuHasAvx2;
#else
    default:
      return false;
#endif
  }
  return false;
}

CpuPath ActiveCpuPath() {
  const int forced = g_forced.load(std::memory_order_relaxed);
  if (forced >= 0) return static_cast<CpuPath>(forced);
#ifdef BRIVO_X86
  if (CpuHasAvx2) return CpuPath::Avx2;
  if (CpuHasSse41) return CpuPath::Sse41;
  return CpuPath::Sse2;
#else
  return CpuPath::Scalar;
#endif
}

bool ForceCpuPath(CpuPath path) {
  if (!CpuSupports(path)) return false;
  g_forced.store(static_cast<int>(path), std::memory_order_relaxed);
  return true;
}

void ClearForcedCpuPath() { g_forced.store(-1, std::memory_order_relaxed); }

}  // namespace brivo
