// Small images for the engine's tests: the patterns that show a filter's faults (an impulse, a step, a ramp,
// noise, flat), in every bit depth, as packed DIBs.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "image/dib.h"

namespace imageops::testing {

enum class Pattern { Impulse, Step, Ramp, Random, Flat };

inline const char* PatternName(Pattern p) {
  switch (p) {
    case Pattern::Impulse: return "impulse";
    case Pattern::Step: return "step";
    case Pattern::Ramp: return "ramp";
    case Pattern::Random: return "random";
    case Pattern::Flat: return "flat";
  }
  return "?";
}

// The value of sample c (0..2 for colour) of pixel (x, y) of the pattern, 0..255.
inline uint8_t PatternValue(Pattern p, int x, int y, int c, int w, int h, std::mt19937& rng) {
  switch (p) {
    case Pattern::Impulse: return x == w / 2 && y == h / 2 ? static_cast<uint8_t>(200 + 20 * c) : 10;
    case Pattern::Step: return x >= w / 2 ? static_cast<uint8_t>(230 - 40 * c) : static_cast<uint8_t>(20 + 10 * c);
    case Pattern::Ramp: return static_cast<uint8_t>((x * 255 / std::max(w - 1, 1) + y * 7 + 60 * c) & 0xFF);
    case Pattern::Random: return static_cast<uint8_t>(rng() & 0xFF);
    case Pattern::Flat: return static_cast<uint8_t>(100 + 30 * c);
  }
  return 0;
}

// A DIB of the pattern. Indexed images get a grey ramp (grey) or a table of random colours and pixel
// indexes from the pattern; 16 and 32 bits fill every byte; 30..48 bits hold samples within their range.
inline PackedDib Make(int w, int h, int bits, Pattern p, unsigned seed = 1, bool grey = true) {
  PackedDib d = PackedDib::Create(w, h, bits);
  std::mt19937 rng(seed);
  if (bits <= 8 && !grey) {
    RGBQUAD* t = DibColors(d.get());
    for (int i = 0; i < DibColorCount(d.get()); ++i)
      t[i] = RGBQUAD{static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()), 0};
  }
  const uint32_t stride = d.stride();
  for (int y = 0; y < h; ++y) {
    uint8_t* row = d.bits() + static_cast<size_t>(stride) * static_cast<size_t>(y);
    for (int x = 0; x < w; ++x) {
      if (bits == 24) {
        for (int c = 0; c < 3; ++c) row[3 * x + c] = PatternValue(p, x, y, c, w, h, rng);
      } else if (bits == 8) {
        row[x] = PatternValue(p, x, y, 0, w, h, rng);
      } else if (bits == 4 || bits == 1) {
        const int v = PatternValue(p, x, y, 0, w, h, rng) >> (8 - bits);
        if (bits == 4) row[x >> 1] = static_cast<uint8_t>((x & 1) ? ((row[x >> 1] & 0xF0) | v) : ((row[x >> 1] & 0x0F) | (v << 4)));
        else if (v) row[x >> 3] = static_cast<uint8_t>(row[x >> 3] | (0x80 >> (x & 7)));
      } else if (bits == 16 || bits == 32) {
        for (int c = 0; c < bits / 8; ++c) row[bits / 8 * x + c] = PatternValue(p, x, y, c % 3, w, h, rng);
      } else {
        const int significant = bits / 3;
        for (int c = 0; c < 3; ++c) {
          const auto v = static_cast<uint16_t>((PatternValue(p, x, y, c, w, h, rng) << 8 | (rng() & 0xFF)) >> (16 - significant));
          std::memcpy(row + 6 * x + 2 * c, &v, 2);
        }
      }
    }
  }
  return d;
}

// The DIB's content as bytes, for comparisons.
inline std::vector<uint8_t> Bytes(const void* dib) {
  const auto* p = static_cast<const uint8_t*>(dib);
  return std::vector<uint8_t>(p, p + DibContentSize(dib));
}

// Pixel (x, y) of an 8-bit image, y from the bottom.
inline uint8_t& At8(const PackedDib& d, int x, int y) { return d.bits()[static_cast<size_t>(d.stride()) * static_cast<size_t>(y) + static_cast<size_t>(x)]; }
// Sample c (0 blue, 1 green, 2 red) of pixel (x, y) of a 24-bit image.
inline uint8_t& At24(const PackedDib& d, int x, int y, int c) {
  return d.bits()[static_cast<size_t>(d.stride()) * static_cast<size_t>(y) + static_cast<size_t>(3 * x + c)];
}

// An image slot that frees what it holds at the end.
struct Slot {
  void* p;
  explicit Slot(PackedDib d) : p(d.release()) {}
  ~Slot() { std::free(p); }
  Slot(const Slot&) = delete;
  Slot& operator=(const Slot&) = delete;
  int width() const { return DibHeader(p)->biWidth; }
  int height() const { return DibHeader(p)->biHeight; }
  int bits() const { return DibHeader(p)->biBitCount; }
  uint8_t* pixels() const { return DibBits(p); }
  uint32_t stride() const { return DibStride(p); }
};

}  // namespace imageops::testing
