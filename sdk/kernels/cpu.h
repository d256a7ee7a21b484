// Processor features and the choice of SIMD bodies.
//
// DetectCpuFeatures runs once in the library's load step and sets the two
// flags; ActiveCpuPath() is the one choice of path. The kernels with SIMD
// bodies read it where they pick a body: simd_dispatch.cpp for the
// element-wise kernels and the colour product, each demosaic method's own
// file for its body. Every path gives the same bytes as the scalar body.
#pragma once

namespace brivo {

// Set by DetectCpuFeatures: AVX2 only when the OS saves the YMM state too.
extern bool CpuHasAvx2;
extern bool CpuHasSse41;

enum class CpuPath { Scalar, Sse2, Sse41, Avx2 };

void DetectCpuFeatures();

// The path the SIMD kernels take: the forced one if set, else the best the
// processor has (AVX2 32-byte blocks, else 16-byte blocks with SSE4.1 or SSE2,
// else plain code off x86).
CpuPath ActiveCpuPath();

// Tests only: force a path. Returns false (and changes nothing) when this
// processor cannot run it. ClearForcedCpuPath returns to the detected choice.
bool ForceCpuPath(CpuPath path);
void ClearForcedCpuPath();

// Whether this processor can run the path.
bool CpuSupports(CpuPath path);

}  // namespace brivo
