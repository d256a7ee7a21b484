// White- and black-balance kernels on raw Bayer frames, and the arithmetic of
// white balance (gains, colour temperature and tint).
#pragma once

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
