/*
 * Shrinks a picture by whole factors while its rows arrive, so the full-size picture is never
 * held. Start fixes the cell size and clears the sums, Add or AddChannel adds pixels to the cell
 * they fall in, and Finish divides each sum by the cell's pixel count. Rows may come in any order,
 * but each pixel should be added once, as Finish counts it whether it came or not.
 */
#include "picfile/reducer.h"

#include <cstdlib>
#include <cstring>

#include "picfile/dib_layout.h"

namespace picfile {

bool Reducer::Start(uint32_t width, uint32_t height, uint32_t maxWidth, uint32_t maxHeight) {
  if (!width || !height || !maxWidth || !maxHeight) return false;
  w_ = width;
  h_ = height;
  // Rounding up keeps the result within the maximum: 1000 pixels for at most 300 give cells of 4
  // and a width of 250.
  kx_ = (width + maxWidth - 1) / maxWidth;
  ky_ = (height + maxHeight - 1) / maxHeight;
  outW_ = (width + kx_ - 1) / kx_;
  outH_ = (height + ky_ - 1) / ky_;
  sums_.assign(static_cast<size_t>(outW_) * outH_ * 3, 0);
  return true;
}

void Reducer::Add(uint32_t y, uint32_t x0, uint32_t dx, uint32_t n, const uint8_t* p, uint32_t bits, const uint8_t* colours,
                  uint32_t colourCount) {
  if (y >= h_) return;
  uint64_t* row = sums_.data() + static_cast<size_t>(y / ky_) * outW_ * 3;
  uint32_t x = x0;
  for (uint32_t i = 0; i < n && x < w_; ++i, x += dx) {
    uint32_t b, g, r;
    switch (bits) {
      case 1:
      case 4:
      case 8: {
        const unsigned index = bits == 8 ? p[i] : bits == 4 ? (p[i / 2] >> ((i & 1) ? 0 : 4)) & 0xF : (p[i / 8] >> (7 - i % 8)) & 1;
        // An index beyond the colour table adds black, and the pixel still counts in its cell's
        // area.
        if (index >= colourCount) {
          b = g = r = 0;
          break;
        }
        const uint8_t* c = colours + 4 * index;
        b = c[0], g = c[1], r = c[2];
        break;
      }
      case 16: {
        const unsigned v = static_cast<unsigned>(p[2 * i] | (p[2 * i + 1] << 8));
        b = (v & 31) * 255 / 31, g = ((v >> 5) & 31) * 255 / 31, r = ((v >> 10) & 31) * 255 / 31;
        break;
      }
      case 24:
        b = p[3 * i], g = p[3 * i + 1], r = p[3 * i + 2];
        break;
      case 32:
        b = p[4 * i], g = p[4 * i + 1], r = p[4 * i + 2];
        break;
      default:  // three 16-bit samples, by their top bits
        b = p[6 * i + 1], g = p[6 * i + 3], r = p[6 * i + 5];
    }
    uint64_t* s = row + static_cast<size_t>(x / kx_) * 3;
    s[0] += b;
    s[1] += g;
    s[2] += r;
  }
}

void Reducer::AddChannel(uint32_t y, uint32_t c, const uint8_t* samples) {
  if (y >= h_ || c > 2) return;
  uint64_t* row = sums_.data() + static_cast<size_t>(y / ky_) * outW_ * 3 + c;
  for (uint32_t cell = 0, x = 0; cell < outW_; ++cell) {
    uint64_t sum = 0;
    // The last cell ends at the picture's edge; x runs on from cell to cell.
    for (const uint32_t end = x + kx_ < w_ ? x + kx_ : w_; x < end; ++x) sum += samples[x];
    row[3 * static_cast<size_t>(cell)] += sum;
  }
}

void* Reducer::Finish(int32_t xppm, int32_t yppm) const {
  if (!outW_) return nullptr;
  const uint64_t stride = dib_layout::Stride(outW_, 24);
  auto* block = static_cast<uint8_t*>(std::calloc(1, static_cast<size_t>(40 + stride * outH_)));
  if (!block) return nullptr;
  dib_layout::FillHeader(block, static_cast<int32_t>(outW_), static_cast<int32_t>(outH_), 24, 0, 0, xppm, yppm);
  for (uint32_t j = 0; j < outH_; ++j) {
    // The last row of cells may be thinner: height 10 in cells of 4 leaves 10 - 8 = 2 rows.
    const uint64_t rows = j + 1 < outH_ ? ky_ : h_ - j * ky_;
    uint8_t* out = block + 40 + stride * j;
    for (uint32_t i = 0; i < outW_; ++i) {
      const uint64_t area = rows * (i + 1 < outW_ ? kx_ : w_ - i * kx_);
      const uint64_t* s = sums_.data() + (static_cast<size_t>(j) * outW_ + i) * 3;
      // Half the area is added so that the division rounds to nearest.
      for (int c = 0; c < 3; ++c) out[3 * i + static_cast<uint32_t>(c)] = static_cast<uint8_t>((s[c] + area / 2) / area);
    }
  }
  return block;
}

}  // namespace picfile
