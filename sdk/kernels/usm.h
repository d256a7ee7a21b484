// Unsharp mask: a separable Gaussian blur and a push away from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace brivo {

// c weights summing to 1: binomial rows for c = 1, 3, 5, 7, a sampled
// Gaussian (sigma = ((c - 1) / 2 - 1) * 0.3 + 0.8) from c = 8 on.
void GaussianWeights(double* weights, int c);

// Blur of samples 0..2 (Rgb) or sample 0 (grey) of src into dst through tmp,
// all three processed images of the same geometry. Taps outside the image are
// left out and the rest renormalised.
void GaussianBlurRgbByte(const uint8_t* src, uint8_t* dst, uint8_t* tmp, int spp, int width, int height, int c);
void GaussianBlurRgbUshort(const uint16_t* src, uint16_t* dst, uint16_t* tmp, int spp, int width, int height, int c);
void GaussianBlurByte(const uint8_t* src, uint8_t* dst, uint8_t* tmp, int spp, int width, int height, int c);
void GaussianBlurUshort(const uint16_t* src, uint16_t* dst, uint16_t* tmp, int spp, int width, int height, int c);

// The three scratch images; they grow to the largest image seen and are kept.
struct UsmBuffers {
  std::vector<uint8_t> copy, blur, tmp;
  uint64_t allocations = 0;
};

struct UsmParams {
  int strength = 0;   // percent, 0..500; 0 does nothing
  int radius = 2;     // 1..10; 0 means 2
  int threshold = 0;  // sample units
  int bits = 8;
  int spp = 3;
  bool grey = false;  // grey output formats: only sample 0 is treated
  UsmBuffers* buffers = nullptr;
};

template <typename T>
void PL_Usm(UsmParams& pl, T* image, int width, int height);

}  // namespace brivo
