// White- and black-balance kernels on raw Bayer frames, and the arithmetic of
// white balance (gains, colour temperature and tint).
#pragma once

#include <cstddef>
#include <cstdint>

namespace brivo {

// Subtracts the offset of each sample's filter colour (pattern index as in
// demosaic.h), saturating at 0.
void PL_SubtractBlackBalanceByte(int pattern, const uint8_t offsets[3], int width, int height, uint8_t* raw);
void PL_SubtractBlackBalanceUshort(int pattern, const uint16_t offsets[3], int width, int height, uint16_t* raw);
template <typename T>
void PL_SubtractBlackBalance(int pattern, const T offsets[3], int width, int height, T* raw);

// Replaces every sample by the entry of its colour's table. 8-bit tables have
// 256 entries, 16-bit tables 65536.
template <typename T>
void PL_ApplyWhiteBalanceRaw(int pattern, const T* red, const T* green, const T* blue, int width, int height, T* raw);

// The gain a white-balance table follows, when it follows it exactly:
// table[v] == min(top, v * whole + floor(v * fraction / 2^F)) for every entry,
// F being 16 for 8-bit tables and 32 for 16-bit ones. The SIMD bodies compute
// such a table's entries; a table without an exact form is looked up.
struct WhiteBalanceForm {
  bool exact = false;
  uint32_t whole = 0;
  uint32_t fraction = 0;
  uint32_t top = 0;
};

// The form of a table (256 entries for 8-bit samples, 65536 for 16-bit ones)
// for the gain num / den; not exact when the table does not follow it.
template <typename T>
WhiteBalanceForm WhiteBalanceFormOf(const T* table, uint64_t num, uint64_t den);

// The three tables, red, green, blue, with their forms.
template <typename T>
struct WhiteBalanceTables {
  const T* lut[3] = {};
  WhiteBalanceForm form[3];
};

// Raw rows y0 .. y1 - 1 of a frame (y from its top row: it gives the sites'
// colours) through the tables of their colours: row y is read at
// src + (y - y0) * srcPitch and written at dst + (y - y0) * dstPitch (in
// samples); src and dst may be the same. Gives what PL_ApplyWhiteBalanceRaw
// gives those rows.
template <typename T>
void ApplyWhiteBalanceRows(int pattern, const WhiteBalanceTables<T>& t, int width, int y0, int y1, const T* src,
                           size_t srcPitch, T* dst, size_t dstPitch);

// Colour of black-body light, normalised so the largest of max(R, 0), G, B is 1.
void ColorTemperatureToRgb(double temperature, double* r, double* g, double* b);

// Gains (256 = 1) of a colour temperature (K) and tint (1000 neutral).
void TempTintToWhiteBalanceGain(int32_t temperature, int32_t tint, int32_t gains[3]);

// Temperature and tint of gains by bisection; true when both lie in
// 2000..15000 and 200..2500. Always stores both.
bool WhiteBalanceGainToTempTint(int32_t gainR, int32_t gainG, int32_t gainB, int32_t* temperature, int32_t* tint);

// What PL_WhiteBalanceFromAverage reads and writes in the pipeline.
struct WhiteBalanceParams {
  int32_t gain[3] = {256, 256, 256};         // out: red, green, blue
  int32_t initialGain[3] = {256, 256, 256};  // iR, iG, iB
  int32_t temperature = 6503;                // out in temperature/tint mode
  int32_t tint = 1000;
  bool tempTintMode = true;  // else RGB-gain mode
  void* ctx = nullptr;
  void (*calcLut)(void* ctx) = nullptr;  // PL_CalcWhiteBalanceLut of the pipeline instance
  // The camera's settings store; nullptr when the camera has none.
  void (*storeValue)(void* ctx, const char* key, int32_t value) = nullptr;
};

// The result of a one-shot white balance from the colour sums and counts of
// the window. A colour without samples counts as average 0 (unity gains).
template <typename T>
void PL_WhiteBalanceFromAverage(WhiteBalanceParams& pl, uint32_t redCount, uint32_t greenCount, double redSum,
                                double greenSum, double blueSum, uint32_t blueCount);

}  // namespace brivo
