// Processor features and the choice of SIMD bodies.
//
// The features are detected once, on first use from any thread (the
// library's load step only makes that happen early); ActiveCpuPath() is the
// one choice of path. The kernels with SIMD bodies read it where they pick a
// body: simd_dispatch.cpp for the element-wise kernels and the colour
// product, each demosaic method's own file for its body. Every path gives the
// same bytes as the scalar body.
#pragma once

#include <cstdint>

namespace brivo {

// AVX2 only when the OS saves the YMM state too.
bool CpuHasAvx2();
bool CpuHasSse41();

enum class CpuPath { Scalar, Sse2, Sse41, Avx2 };

// Detects now rather than at the first kernel.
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

// Tests only: how often ActiveCpuPath chose the path, so a test can show a
// path was exercised.
uint64_t CpuPathUses(CpuPath path);

}  // namespace brivo
