// The colour step: chrome conversion, the combined colour and hue/saturation
// matrix in 14-bit fixed point, and the tone table, on a processed image in
// place. The case is chosen once per call from the settings.
#pragma once

#include <cstdint>
#include <type_traits>

namespace brivo {

// Products v * K of one matrix cell for v = 0..max; 64-bit for 16-bit
// samples, where products and sums outgrow 32 bits.
template <typename T>
using ColorCoef = std::conditional_t<sizeof(T) == 1, int32_t, int64_t>;

// What the colour step reads. Tables have an entry for every value 0..max of
// the bit depth; samples above max are looked up as max.
template <typename T>
struct ColorStepParams {
  bool chrome = false;           // grey output
  bool ispPresent = false;       // the camera has an image processor
  bool ispLeavesGamma = false;   // ... that leaves the tone table to us
  bool colorMatrix = false;      // a colour-correction matrix was handed over
  const double* lumR = nullptr;  // 0.299 v, 0.587 v, 0.114 v
  const double* lumG = nullptr;
  const double* lumB = nullptr;
  const double* hsbRow = nullptr;  // first row of the hue/saturation matrix (3 values)
  const T* tone = nullptr;
  // coef[r * 3 + c]: output colour r, input colour c, in the order red,
  // green, blue.
  const ColorCoef<T>* coef[9] = {};
  // The nine K the tables were built from (coef[i][v] == v * coefK[i]), or
  // nullptr. Given, the bodies may form the same products with multiplies.
  const int32_t* coefK = nullptr;
  int contrast = 0;      // neutral 0
  int gamma = 100;       // neutral 100
  int hue = 0;           // neutral 0
  int saturation = 128;  // neutral 128
  int brightness = 0;    // neutral 0
  int bits = sizeof(T) * 8;
  int spp = 3;  // 3 or 4; a fourth sample is never touched
};

// Fills table[v] = v * k for v = 0..maxValue (k in 14-bit fixed point).
void BuildColorCoefTable(int32_t k, int maxValue, int32_t* table);
void BuildColorCoefTable(int32_t k, int maxValue, int64_t* table);

void ApplyColorRgbByte(const ColorStepParams<uint8_t>& pl, int width, int rows, uint8_t* image);
void ApplyColorBgrByte(const ColorStepParams<uint8_t>& pl, int width, int rows, uint8_t* image);
void ApplyColorRgbUshort(const ColorStepParams<uint16_t>& pl, int width, int rows, uint16_t* image);
void ApplyColorBgrUshort(const ColorStepParams<uint16_t>& pl, int width, int rows, uint16_t* image);

}  // namespace brivo
