// Tone-curve tables and the kernels that push an image through tables.
//
// A table for bit depth bd has 2^bd entries of the pipeline's sample type.
// The 16-bit apply kernels take the bit depth and look up min(sample, 2^bd-1),
// so samples above the depth never index past a table of that depth.
#pragma once

#include <cstddef>
#include <cstdint>

namespace brivo {

// Contrast, brightness and gamma stages composed (then the curve, if given):
// dst[j] = curve[G[B[C[j]]]]. dst and curve hold 2^bd entries.
void CalcToneCurveLut(uint8_t* dst, int bd, int con, int bri, int gmm, const uint8_t* curve);
void CalcToneCurveLut(uint16_t* dst, int bd, int con, int bri, int gmm, const uint16_t* curve);

// Built-in curve: 256 entries at 8 bits; 1024, 4096, 16384 and 65536 entries
// at 10, 12, 14 and 16 bits, derived from the 8-bit table by monotone cubic
// interpolation (built once, on first use).
const uint8_t* BuiltinCurve8();
const uint16_t* BuiltinCurve16(int bd);  // 10, 12, 14; any other depth: the 16-bit table

// What GetCurveTable reads from the pipeline.
struct CurveSettings {
  uint32_t processFlags = 0;           // 0x80 built-in curve, 0x100 computed curve
  const uint8_t* appCurve8 = nullptr;  // the application's tables, when installed
  const uint16_t* appCurve16 = nullptr;
  const uint8_t* computedCurve8 = nullptr;
  const uint16_t* computedCurve16 = nullptr;
};
constexpr uint32_t kCurveBuiltinFlag = 0x80;
constexpr uint32_t kCurveComputedFlag = 0x100;

// The active curve for bit depth bd, or nullptr: a uint8_t table for bd 8,
// else a uint16_t table (returned as const void*; cast by depth).
const void* GetCurveTable(const CurveSettings& pl, int bd);

// Samples 0..2 of every pixel through one table.
void ApplyLutRgbByte(const uint8_t* lut, int width, int height, uint8_t* image, int spp);
void ApplyLutRgbUshort(const uint16_t* lut, int width, int height, uint16_t* image, int spp, int bd);

// Level range: each channel through its table; mono: grey table of sample 0
// into samples 0..2.
void ApplyChannelLutsRgbByte(bool mono, const uint8_t* grey, const uint8_t* red, const uint8_t* green,
                             const uint8_t* blue, int width, int height, uint8_t* image, int spp);
void ApplyChannelLutsBgrByte(bool mono, const uint8_t* grey, const uint8_t* red, const uint8_t* green,
                             const uint8_t* blue, int width, int height, uint8_t* image, int spp);
void ApplyChannelLutsRgbUshort(bool mono, const uint16_t* grey, const uint16_t* red, const uint16_t* green,
                               const uint16_t* blue, int width, int height, uint16_t* image, int spp, int bd);
void ApplyChannelLutsBgrUshort(bool mono, const uint16_t* grey, const uint16_t* red, const uint16_t* green,
                               const uint16_t* blue, int width, int height, uint16_t* image, int spp, int bd);

// Tone table on a mono image: spp 1 every sample; more: lut[sample 0] into 0..2.
void ApplyLutMonoByte(const uint8_t* lut, int width, int height, uint8_t* image, int spp);
void ApplyLutMonoUshort(const uint16_t* lut, int width, int height, uint16_t* image, int spp, int bd);

}  // namespace brivo
