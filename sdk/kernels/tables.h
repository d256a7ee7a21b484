// Process-wide tables filled once while the library loads, before any export
// can run, and only read afterwards.
#pragma once

#include <cstdint>

namespace brivo {

// Luminance weights of an 8-bit sample i (0..255): LumaR[i] = 0.299 i,
// LumaG[i] = 0.587 i, LumaB[i] = 0.114 i as doubles, and the same products
// truncated toward zero in the Int tables.
extern double LumaR[256];
extern double LumaG[256];
extern double LumaB[256];
extern int16_t LumaRInt[256];
extern int16_t LumaGInt[256];
extern int16_t LumaBInt[256];

// Integer tables of the 4:2:2 conversion (studio-range BT.601), indexed by a
// byte k: YuvLuma[k] = trunc(1.164 (k - 16)); the chroma products
// trunc(c (k - 128)) for c = 1.596 (red), 0.813 and 0.391 (green, subtracted)
// and 2.018 (blue). Single-precision factors, products in long double.
extern int32_t YuvLuma[256];
extern int32_t YuvChroma1596[256];
extern int32_t YuvChroma0813[256];
extern int32_t YuvChroma0391[256];
extern int32_t YuvChroma2018[256];

// Fill the tables above. The load step calls InitLumaTables, then
// InitYuvToRgbTables, then DetectCpuFeatures (cpu.h). Calling them again
// writes the same values.
void InitLumaTables();
void InitYuvToRgbTables();

}  // namespace brivo
