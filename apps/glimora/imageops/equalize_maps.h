// Inside the engine: the cumulative histogram and the four equalisation mappings, shared by the plain and
// the fast bodies so that both build the same tables.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "imageops/dib_rows.h"
#include "imageops/reference.h"

namespace imageops {

using ref::Mapping;

// C[j] = (count[0] + ... + count[j]) / a / b in double precision.
inline void Cumulative(const int32_t count[256], double a, double b, double c[256]) {
  int64_t sum = 0;
  for (int j = 0; j < 256; ++j) {
    sum += count[j];
    c[j] = static_cast<double>(sum) / a / b;
  }
}

inline double MapLevel(Mapping m, double c) {
  static const double e = std::exp(1.0);
  static const double expScale = std::log(e + 255.0);
  switch (m) {
    case Mapping::Linear: return 255.0 * c;
    case Mapping::Log: return 50.0 * std::log(163.3133 * c + 1.0);
    case Mapping::Exp: return std::exp(expScale * c) - e;
    case Mapping::BestFit: break;
  }
  return 0;
}

// v below low 0, above high 255, else (v - low) × 255 / (high - low); a range of one level stretches as
// if high were one above it.
inline uint8_t Stretch(int v, int low, int high) {
  if (v < low) return 0;
  if (v > high) return 255;
  return ClampByte((v - low) * 255 / (high > low ? high - low : 1));
}

// The table of the whole-image equalisation. Best fit levels: 8 bits C > 0.03 and C < 0.97, 24 bits
// C >= 0.03 and C <= 0.97.
inline void WholeImageTable(const double c[256], Mapping m, bool colour, uint8_t table[256]) {
  if (m != Mapping::BestFit) {
    for (int v = 0; v < 256; ++v) table[v] = ClampTrunc(MapLevel(m, c[v]));
    return;
  }
  int low = 0, high = 255;
  for (int v = 0; v < 256; ++v)
    if (colour ? c[v] >= 0.03 : c[v] > 0.03) {
      low = v;
      break;
    }
  for (int v = 255; v >= 0; --v)
    if (colour ? c[v] <= 0.97 : c[v] < 0.97) {
      high = v;
      break;
    }
  for (int v = 0; v < 256; ++v) table[v] = Stretch(v, low, high);
}

// Best-fit levels carried from tile to tile.
struct TileLevels {
  int low = 0;
  int high = 255;
};

struct TileMap {
  double values[256];  // the mapping, not clamped (24-bit ratios)
  uint8_t bytes[256];  // clamped and truncated (8-bit pixels)
  int low = 0, high = 255;
};

// False when the tile stays as it is (a best-fit range of 4 levels or less).
inline bool BuildTileMap(const double c[256], Mapping m, TileLevels& levels, TileMap& map) {
  if (m != Mapping::BestFit) {
    for (int v = 0; v < 256; ++v) {
      map.values[v] = MapLevel(m, c[v]);
      map.bytes[v] = ClampTrunc(map.values[v]);
    }
    return true;
  }
  for (int v = 0; v < 256; ++v)
    if (c[v] > 0.03) {
      levels.low = v;
      break;
    }
  for (int v = 0; v < 256; ++v)
    if (c[v] >= 0.97) {
      levels.high = std::clamp(v - 1, 0, 255);
      break;
    }
  if (levels.high - levels.low <= 4) return false;
  map.low = levels.low;
  map.high = levels.high;
  for (int v = 0; v < 256; ++v) map.bytes[v] = Stretch(v, map.low, map.high);
  return true;
}

// The factor of a 24-bit pixel of luminance y; black stays black.
inline double TileRatio(const TileMap& map, Mapping m, double y) {
  if (y == 0) return 0;
  if (m != Mapping::BestFit) return map.values[static_cast<int>(y)] / y;
  if (y < map.low) return 0;
  if (y > map.high) return 255 / y;
  return ((y - map.low) * 255 / (map.high - map.low)) / y;
}

}  // namespace imageops
