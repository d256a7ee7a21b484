/*
 * Finds out once which SIMD instruction sets can be used and picks the path the kernels take. A
 * probe fills a static feature record on first use, and the path choice reads that record unless a
 * forced path overrides it. The forced path and the per-path use counters are process-wide
 * atomics, so kernels on several threads may ask at the same time.
 */
#include "kernels/cpu.h"

#include <atomic>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#define BRIVO_X86 1
#endif

namespace brivo {

namespace {
// -1: nothing forced; else a CpuPath value.
std::atomic<int> g_forced{-1};
// Indexed by the CpuPath value, so the array needs one slot for each enumerator.
std::atomic<uint64_t> g_uses[4];

#ifdef BRIVO_X86
// The xgetbv instruction faults unless the OS has enabled it, so call this only after the OSXSAVE
// bit was seen.
unsigned long long ReadXcr0() {
  unsigned int lo = 0;
  unsigned int hi = 0;
  __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
  return (static_cast<unsigned long long>(hi) << 32) | lo;
}
#endif

struct Features {
  bool avx2 = false;
  bool sse41 = false;
};

Features Probe() {
  Features f;
#ifdef BRIVO_X86
  unsigned int eax = 0;
  unsigned int ebx = 0;
  unsigned int ecx = 0;
  unsigned int edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return f;
  f.sse41 = (ecx & bit_SSE4_1) != 0;
  // The bits of leaf 1 are picked out before the query of leaf 7, which overwrites the same four
  // registers.
  const bool osxsave = (ecx & bit_OSXSAVE) != 0;
  const bool avx = (ecx & bit_AVX) != 0;
  bool ymmSaved = false;
  if (osxsave && avx) ymmSaved = (ReadXcr0() & 0x6) == 0x6;  // XMM and YMM state
  if (ymmSaved && __get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) != 0) f.avx2 = (ebx & bit_AVX2) != 0;
#endif
  return f;
}

// Detected once, on the first use from any thread (a function-local static
// is initialised exactly once), so every caller sees the processor's
// features whether or not the library's load step ran.
const Features& Detected() {
  static const Features f = Probe();
  return f;
}
}  // namespace

void DetectCpuFeatures() { (void)Detected(); }

bool CpuHasAvx2() { return Detected().avx2; }
bool CpuHasSse41() { return Detected().sse41; }

bool CpuSupports(CpuPath path) {
  switch (path) {
    case CpuPath::Scalar:
      return true;
#ifdef BRIVO_X86
    case CpuPath::Sse2:
      return true;
    case CpuPath::Sse41:
      return CpuHasSse41();
    case CpuPath::Avx2:
      return CpuHasAvx2();
#else
    default:
      return false;
#endif
  }
  return false;
}

CpuPath ActiveCpuPath() {
  const int forced = g_forced.load(std::memory_order_relaxed);
  CpuPath path;
  if (forced >= 0) {
    path = static_cast<CpuPath>(forced);
  } else {
#ifdef BRIVO_X86
    path = CpuHasAvx2() ? CpuPath::Avx2 : CpuHasSse41() ? CpuPath::Sse41 : CpuPath::Sse2;
#else
    path = CpuPath::Scalar;
#endif
  }
  // Every call counts as one use, whether the path was forced or detected, so asking for the path
  // just to look at it raises the count too.
  g_uses[static_cast<int>(path)].fetch_add(1, std::memory_order_relaxed);
  return path;
}

uint64_t CpuPathUses(CpuPath path) { return g_uses[static_cast<int>(path)].load(std::memory_order_relaxed); }

bool ForceCpuPath(CpuPath path) {
  // Refusing here keeps a kernel from running instructions the processor lacks, because
  // ActiveCpuPath does not check a forced path again.
  if (!CpuSupports(path)) return false;
  g_forced.store(static_cast<int>(path), std::memory_order_relaxed);
  return true;
}

void ClearForcedCpuPath() { g_forced.store(-1, std::memory_order_relaxed); }

}  // namespace brivo
