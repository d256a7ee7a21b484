/*
 * Converts frames to 24 bit RGB and copies them into the caller's buffer as packed bitmaps, a 40
 * byte header followed by the rows. GrabBits decides whether a frame can be given in a format,
 * GrabBytes builds the buffer size on it, and GrabInto checks both before it writes, converting
 * through ToRgb24 where the frame isn't plain 24 bit. BgraLinesToRgb24 works at the other end,
 * filling a Frame from 32 bit lines. Nothing is kept between calls except the answer to the
 * processor check.
 */
#include "grab.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define CAPDECK_SSSE3 1
#endif

namespace capdeck {

// Returns the sample's place in a pixel: 0 blue, 1 green, 2 red. The code's lowest byte is the top
// left of the 2 × 2 cell, so "RGGB" gives 2 at (0, 0), 1 at (1, 0) and (0, 1), and 0 at (1, 1).
// Letters other than B and R count as green.
int BayerColour(uint32_t fourcc, int x, int y) {
  const char c = static_cast<char>((fourcc >> (8 * ((y & 1) * 2 + (x & 1)))) & 0xFF);
  return c == 'B' ? 0 : c == 'R' ? 2 : 1;
}

// Zero means the frame can't be given in that format. RGB24 works for every frame that isn't
// empty, while RGB48 and RAW are never made from something else.
int GrabBits(const Frame& f, int format) {
  if (f.empty()) return 0;
  switch (format) {
    case CAPDECK_FORMAT_RGB24: return 24;
    case CAPDECK_FORMAT_RGB48: return f.bits == 48 ? 48 : 0;
    case CAPDECK_FORMAT_RAW: return f.fourcc != 0 ? f.bits : 0;
    default: return 0;
  }
}

size_t GrabBytes(const Frame& f, int format) {
  const int bits = GrabBits(f, format);
  if (!bits) return 0;
  // Counts the whole picture, margins or not: 5 × 2 pixels at 24 bits need 40 + 2 × 16 = 72 bytes.
  return sizeof(CapdeckBitmapHeader) + static_cast<size_t>(StrideOf(f.width, bits)) * static_cast<size_t>(f.height);
}

namespace {

void FillHeader(CapdeckBitmapHeader& h, int width, int height, int bits, uint32_t compression) {
  static_assert(sizeof h == 40);
  dib_layout::FillHeader(&h, width, height, static_cast<uint16_t>(bits), compression);
}

}  // namespace

namespace {

void BgraLineScalar(const uint8_t* in, uint8_t* out, int width) {
  for (int x = 0; x < width; ++x, in += 4, out += 3) {
    out[0] = in[0];
    out[1] = in[1];
    out[2] = in[2];
  }
}

#if CAPDECK_SSSE3
// 16 pixels a step: four loads packed to 12 bytes each, joined into three whole stores, so nothing is
// written past the line's 3 x width bytes (the next line in memory is the one above, already written).
__attribute__((target("ssse3"))) void BgraLineSsse3(const uint8_t* in, uint8_t* out, int width) {
  // Drops each fourth byte. The -1 entries zero the top four bytes, which lets the shifted
  // neighbours be joined with a plain OR.
  const __m128i pack = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  int x = 0;
  for (; x + 16 <= width; x += 16, in += 64, out += 48) {
    const __m128i a = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)), pack);
    const __m128i b = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16)), pack);
    const __m128i c = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 32)), pack);
    const __m128i d = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 48)), pack);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_or_si128(a, _mm_slli_si128(b, 12)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_or_si128(_mm_srli_si128(b, 4), _mm_slli_si128(c, 8)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32), _mm_or_si128(_mm_srli_si128(c, 8), _mm_slli_si128(d, 4)));
  }
  // The last 0 to 15 pixels: of a width of 20, 16 go through the loop and 4 through here.
  BgraLineScalar(in, out, width - x);
}

bool HasSsse3() {
  static const bool has = __builtin_cpu_supports("ssse3");
  return has;
}
#endif

}  // namespace

// Expects the top line first and no padding between lines. Line() turns the order round, as a
// Frame holds the bottom row first.
void BgraLinesToRgb24(const uint8_t* lines, int width, int height, Frame& out) {
  out.Allocate(width, height, 24);
  if (out.empty()) return;
  auto line = &BgraLineScalar;
#if CAPDECK_SSSE3
  if (HasSsse3()) line = &BgraLineSsse3;
#endif
  const size_t inStride = static_cast<size_t>(width) * 4, used = static_cast<size_t>(width) * 3;
  const size_t pad = out.stride() - used;  // a reused buffer's padding may hold anything: zero as in a new one
  for (int y = 0; y < height; ++y) {
    uint8_t* row = out.Line(y);
    line(lines + inStride * static_cast<size_t>(y), row, width);
    if (pad) std::memset(row + used, 0, pad);
  }
}

void ToRgb24(const Frame& in, Frame& out) {
  out.Allocate(in.width, in.height, 24);
  out.frameNumber = in.frameNumber;
  out.timestamp = in.timestamp;
  out.stampValid = in.stampValid;
  if (in.empty()) return;
  if (in.bits == 24 && !in.fourcc) {
    // Already in the target layout, so the rows are copied whole, padding included.
    out.rows = in.rows;
    return;
  }
  const size_t used = 3 * static_cast<size_t>(in.width);
  for (int y = 0; y < in.height; ++y) {
    uint8_t* d = out.Line(y);
    const uint8_t* s = in.Line(y);
    std::memset(d + used, 0, out.stride() - used);  // the padding of a reused buffer
    if (in.bits == 48 && !in.fourcc) {
      const uint16_t* s16 = reinterpret_cast<const uint16_t*>(s);
      // Keeps the high byte of each sample: 0xABCD becomes 0xAB.
      for (int i = 0; i < 3 * in.width; ++i) d[i] = static_cast<uint8_t>(s16[i] >> 8);
      continue;
    }
    // A raw mosaic: each pixel takes its 2 × 2 cell's samples (the even-aligned cell that holds it).
    const int y0 = y & ~1, y1 = std::min(y0 + 1, in.height - 1);
    const uint8_t* l0 = in.Line(y0);
    const uint8_t* l1 = in.Line(y1);
    for (int x = 0; x < in.width; ++x) {
      // At an odd width the last column has no partner, so x1 falls back to x0 (width 5, x = 4
      // gives 4 and 4). The sample then counts twice in both sum and n, which leaves the average
      // unchanged.
      const int x0 = x & ~1, x1 = std::min(x0 + 1, in.width - 1);
      int sum[3] = {0, 0, 0}, n[3] = {0, 0, 0};
      const int xs[2] = {x0, x1};
      const uint8_t* ls[2] = {l0, l1};
      const int ys[2] = {y0, y1};
      for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i) {
          const int c = BayerColour(in.fourcc, xs[i], ys[j]);
          const int v = in.bits > 8 ? reinterpret_cast<const uint16_t*>(ls[j])[xs[i]] >> (in.bits == 16 ? 8 : 0)
                                    : ls[j][xs[i]];
          sum[c] += v;
          ++n[c];
        }
      // Averages each colour over the cell: greens of 100 and 110 give 105. A colour missing from
      // a cut-off edge cell becomes 0, without a division by zero.
      for (int c = 0; c < 3; ++c) d[3 * x + c] = static_cast<uint8_t>(n[c] ? sum[c] / n[c] : 0);
    }
  }
}

// Every check comes before the first write, so false means an untouched buffer. Lines inside the
// top and bottom margins aren't written. The left and right margins are only checked, and lines
// are copied at full width.
bool GrabInto(const Frame& f, int format, void* buffer, size_t size, int left, int top, int rightMargin,
              int bottomMargin) {
  const int bits = GrabBits(f, format);
  if (!bits || !buffer) return false;
  if (left < 0 || top < 0 || rightMargin < 0 || bottomMargin < 0) return false;
  if (left + rightMargin >= f.width || top + bottomMargin >= f.height) return false;
  if (size < GrabBytes(f, format)) return false;
  auto* header = static_cast<CapdeckBitmapHeader*>(buffer);
  FillHeader(*header, f.width, f.height, bits, format == CAPDECK_FORMAT_RAW ? f.fourcc : 0);
  uint8_t* rows = static_cast<uint8_t*>(buffer) + sizeof(CapdeckBitmapHeader);
  const uint32_t stride = StrideOf(f.width, bits);
  const int firstLine = top, endLine = f.height - bottomMargin;
  if (format == CAPDECK_FORMAT_RGB24 && (f.bits != 24 || f.fourcc)) {
    Frame rgb;
    ToRgb24(f, rgb);
    for (int y = firstLine; y < endLine; ++y)
      std::memcpy(rows + static_cast<size_t>(stride) * (f.height - 1 - y), rgb.Line(y), stride);
    return true;
  }
  // The frame already has the format: the kept lines are one block (bottom-up rows).
  const size_t first = static_cast<size_t>(f.height - endLine) * stride;
  const size_t bytes = static_cast<size_t>(endLine - firstLine) * stride;
  std::memcpy(rows + first, f.rows.data() + first, bytes);
  return true;
}

size_t CopyAsDib(const Frame& f, void* buffer, size_t size) {
  if (f.empty() || f.bits != 24) return 0;
  const size_t need = sizeof(CapdeckBitmapHeader) + f.rows.size();
  // A null or short buffer gets nothing, only the size needed. A caller tells success by a result
  // that is neither 0 nor above its own size.
  if (!buffer || size < need) return need;
  FillHeader(*static_cast<CapdeckBitmapHeader*>(buffer), f.width, f.height, 24, 0);
  std::memcpy(static_cast<uint8_t*>(buffer) + sizeof(CapdeckBitmapHeader), f.rows.data(), f.rows.size());
  return need;
}

}  // namespace capdeck
