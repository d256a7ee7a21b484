// Inside the engine: the derived quantities of a DIB read once, row addresses in 64-bit arithmetic, the
// scratch copy of a block, the colour table padded to what the pixels can name, and the nearest palette
// index.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "image/dib.h"
#include "imageops/failure.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace imageops {

struct Rows {
  int width = 0;
  int height = 0;
  int bits = 0;
  uint32_t stride = 0;
  uint8_t* base = nullptr;  // the bottom row

  explicit Rows(void* dib) {
    if (!dib) return;
    const BITMAPINFOHEADER* h = DibHeader(dib);
    width = h->biWidth;
    height = h->biHeight;
    bits = h->biBitCount;
    stride = DibStride(dib);
    base = DibBits(dib);
  }
  uint8_t* row(int y) const { return base + static_cast<size_t>(stride) * static_cast<size_t>(y); }
  size_t bytes() const { return static_cast<size_t>(stride) * static_cast<size_t>(height); }
};

struct FreeBlock {
  void operator()(void* p) const { std::free(p); }
};
using Block = std::unique_ptr<uint8_t, FreeBlock>;

// A copy of the DIB's content (header, table, rows); null when memory is exhausted.
inline Block ScratchCopy(const void* dib) {
  const size_t n = DibContentSize(dib);
  Block b(static_cast<uint8_t*>(std::malloc(n ? n : 1)));
  if (b) std::memcpy(b.get(), dib, n);
  return b;
}

// A buffer of n bytes (uninitialised); null when memory is exhausted.
inline Block Buffer(size_t n) { return Block(static_cast<uint8_t*>(std::malloc(n ? n : 1))); }

// Asks for large pages under a block of many megabytes: a new image's first touch then costs a fault per 2 MB
// instead of per 4 KB, which is most of the time of a turn or a resize of a large picture.
inline void PreferLargePages([[maybe_unused]] void* p, [[maybe_unused]] size_t n) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr uintptr_t kLarge = uintptr_t{1} << 21;
  if (n < 4 * kLarge) return;
  const uintptr_t from = (reinterpret_cast<uintptr_t>(p) + kLarge - 1) & ~(kLarge - 1);
  const uintptr_t to = (reinterpret_cast<uintptr_t>(p) + n) & ~(kLarge - 1);
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#endif
}

// A new block with the old header and colour table at a new width and height, its pixels uninitialised;
// null when the size is beyond the limit or memory is exhausted.
inline Block BlockShell(const void* old, int width, int height) {
  BITMAPINFOHEADER h;
  std::memcpy(&h, old, sizeof h);
  h.biWidth = width;
  h.biHeight = height;
  const size_t head = h.biSize + 4u * DibColorCount(old);
  const uint64_t pixels = uint64_t{DibStride(&h)} * static_cast<uint64_t>(height);
  if (pixels > kDibMaxPixelBytes) return nullptr;
  Block b(static_cast<uint8_t*>(std::malloc(head + pixels)));
  if (!b) return nullptr;
  PreferLargePages(b.get(), head + pixels);
  std::memcpy(b.get(), old, head);
  std::memcpy(b.get(), &h, sizeof h);
  return b;
}

// The same with every pixel byte `fill`.
inline Block BlockLike(const void* old, int width, int height, uint8_t fill) {
  Block b = BlockShell(old, width, height);
  if (b) {
    const Rows r(b.get());
    std::memset(r.base, fill, r.bytes());
  }
  return b;
}

// The same for a caller that writes every pixel of every row: only the bytes after each row's pixels are set
// (to 0), which spares a pass over a large new image.
inline Block BlockForRows(const void* old, int width, int height) {
  Block b = BlockShell(old, width, height);
  if (b) {
    const Rows r(b.get());
    const size_t used = (static_cast<size_t>(r.width) * static_cast<size_t>(r.bits) + 7) / 8;
    for (int y = 0; y < r.height; ++y) std::memset(r.row(y) + used, 0, r.stride - used);
  }
  return b;
}

// The header fields a resize sets in the new header (width and height already set): the image size and
// the resolution scaled with the size.
inline void ScaleHeader(BITMAPINFOHEADER& h, const BITMAPINFOHEADER& old) {
  h.biSizeImage = static_cast<DWORD>(uint64_t{DibStride(&h)} * static_cast<uint64_t>(h.biHeight));
  h.biXPelsPerMeter = MulDiv(old.biXPelsPerMeter, h.biWidth, old.biWidth);
  h.biYPelsPerMeter = MulDiv(old.biYPelsPerMeter, h.biHeight, old.biHeight);
}

// The colour table as the pixels see it: 2, 16 or 256 entries by bit count, those beyond the table black.
inline std::array<RGBQUAD, 256> PaddedTable(const void* dib) {
  std::array<RGBQUAD, 256> t{};
  const uint16_t n = DibColorCount(dib);
  const RGBQUAD* c = DibColors(dib);
  for (size_t i = 0; i < std::min<size_t>(n, 256); ++i) t[i] = RGBQUAD{c[i].rgbBlue, c[i].rgbGreen, c[i].rgbRed, 0};
  return t;
}

// The index of the palette entry nearest to a colour, as GetNearestPaletteIndex gives it: the smallest sum
// of squared differences, the first such entry.
class NearestIndex {
 public:
  explicit NearestIndex(const Palette& p) : entries_(p.entries) {}
  int Find(uint8_t r, uint8_t g, uint8_t b) const {
    int best = 0;
    int bestDist = 1 << 30;
    for (size_t i = 0; i < entries_.size(); ++i) {
      const int dr = entries_[i].rgbRed - r, dg = entries_[i].rgbGreen - g, db = entries_[i].rgbBlue - b;
      const int d = dr * dr + dg * dg + db * db;
      if (d < bestDist) {
        bestDist = d;
        best = static_cast<int>(i);
        if (d == 0) break;
      }
    }
    return best;
  }

 private:
  std::vector<RGBQUAD> entries_;
};

// NearestIndex behind a direct-mapped cache of recent colours: images interpolate few distinct colours
// between neighbouring indexes, so most lookups hit.
class CachedNearestIndex {
 public:
  explicit CachedNearestIndex(const Palette& p) : nearest_(p) { keys_.fill(0xFFFFFFFFu); }
  int Find(uint8_t r, uint8_t g, uint8_t b) {
    const uint32_t key = uint32_t{r} << 16 | uint32_t{g} << 8 | b;
    const uint32_t slot = (key * 2654435761u) >> (32 - kBits);
    if (keys_[slot] != key) {
      keys_[slot] = key;
      values_[slot] = static_cast<uint8_t>(nearest_.Find(r, g, b));
    }
    return values_[slot];
  }

 private:
  static constexpr int kBits = 12;
  NearestIndex nearest_;
  std::array<uint32_t, 1u << kBits> keys_;
  std::array<uint8_t, 1u << kBits> values_{};
};

inline uint8_t ClampByte(int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }
// Clamp to 0..255, then truncate towards zero (a NaN gives 0).
inline uint8_t ClampTrunc(double v) { return !(v > 0) ? 0 : v >= 255 ? 255 : static_cast<uint8_t>(static_cast<int>(v)); }
inline uint8_t ClampTrunc(float v) { return !(v > 0) ? 0 : v >= 255 ? 255 : static_cast<uint8_t>(static_cast<int>(v)); }

// Index of pixel x in a row of 1, 4 or 8 bits, and storing one with the other bits of its byte kept.
inline int IndexAt(const uint8_t* row, int x, int bits) {
  if (bits == 8) return row[x];
  if (bits == 4) return (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4);
  return (row[x >> 3] >> (7 - (x & 7))) & 1;
}
inline void SetIndexAt(uint8_t* row, int x, int bits, int v) {
  if (bits == 8) {
    row[x] = static_cast<uint8_t>(v);
  } else if (bits == 4) {
    uint8_t& b = row[x >> 1];
    b = static_cast<uint8_t>((x & 1) ? ((b & 0xF0) | (v & 0x0F)) : ((b & 0x0F) | ((v & 0x0F) << 4)));
  } else {
    uint8_t& b = row[x >> 3];
    const int m = 0x80 >> (x & 7);
    b = static_cast<uint8_t>((v & 1) ? (b | m) : (b & ~m));
  }
}

// Y = 0.299 red + 0.587 green + 0.114 blue in double precision, as the expression gives it.
inline double Luminance(uint8_t b, uint8_t g, uint8_t r) { return 0.299 * r + 0.587 * g + 0.114 * b; }

// The source pixel (memory coordinates) of new pixel (x, y) of an image of width × height turned clockwise by
// 90, 180 or 270 degrees.
inline void TurnedFrom(int degrees, int x, int y, int width, int height, int& ox, int& oy) {
  if (degrees == 90) {
    ox = width - 1 - y;
    oy = x;
  } else if (degrees == 180) {
    ox = width - 1 - x;
    oy = height - 1 - y;
  } else {
    ox = y;
    oy = height - 1 - x;
  }
}

// The size of an image turned by an angle (degrees, clockwise), as the rotation computes it: the angle
// reduced by whole turns keeping its sign; `exact` 90, 180 or 270 for the exact turns (within 0.01), 0 for
// a sampled turn of nw × nh with cos and sin in single precision, -1 when there is nothing to do or the size
// does not fit.
struct Turn {
  int exact = -1;
  float c = 0, s = 0;
  int nw = 0, nh = 0;
};
inline Turn TurnOf(float angle, int width, int height) {
  Turn t;
  angle = angle - static_cast<float>(static_cast<int>(angle) / 360 * 360);
  if (std::fabs(angle) < 0.01f) return t;
  for (int exact : {90, 180, 270})
    if (std::fabs(angle - static_cast<float>(exact)) < 0.01f) {
      t.exact = exact;
      return t;
    }
  const double theta = static_cast<double>(angle) / 180.0 * 3.141592653589793;
  t.c = static_cast<float>(std::cos(theta));
  t.s = static_cast<float>(std::sin(theta));
  const float W = static_cast<float>(width), H = static_cast<float>(height);
  // Products in single precision, the maximum and the half in double.
  const double nw = static_cast<double>(std::max(std::fabs(W * t.c - H * t.s), std::fabs(H * t.s + W * t.c))) + 0.5;
  const double nh = static_cast<double>(std::max(std::fabs(H * t.c - W * t.s), std::fabs(W * t.s + H * t.c))) + 0.5;
  if (nw >= 2147483647.0 || nh >= 2147483647.0 || nw < 1 || nh < 1) return t;
  t.nw = static_cast<int>(nw);
  t.nh = static_cast<int>(nh);
  t.exact = 0;
  return t;
}

}  // namespace imageops
