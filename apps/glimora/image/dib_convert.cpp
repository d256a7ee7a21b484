/*
 * Converts between packed DIBs and QImage, mirrors a DIB in place and reads single pixels. A DIB
 * stores its bottom row first and blue before red, while QImage counts rows from the top, so both
 * conversions turn the row order round and swap the channels where the formats differ. DibToQImage
 * checks the header before it touches a row; the flips and DibPixelRgb test just for null and rely
 * on a DIB that has already been accepted. DibFlipHorizontal picks a row helper by pixel size, and
 * each helper leaves the row's padding alone.
 */
#include "image/dib_convert.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <memory>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// The size checked against comes from the header itself, so this tests that the header is
// consistent; the caller must see to it that the block is really that long.
bool valid(const void* dib) { return dib && DibIsValid(dib, DibContentSize(dib)); }

QVector<QRgb> tableOf(const void* dib, int entries) {
  // The table is filled to the full index range with black first, so a pixel whose index lies
  // beyond the DIB's own colours still finds an entry.
  QVector<QRgb> t(entries, qRgb(0, 0, 0));
  const RGBQUAD* c = DibColors(dib);
  const int n = std::min<int>(entries, DibColorCount(dib));
  for (int i = 0; i < n; ++i) t[i] = qRgb(c[i].rgbRed, c[i].rgbGreen, c[i].rgbBlue);
  return t;
}

}  // namespace

// The deep flag matters for 30 to 48 bits alone: it keeps 16 bits a channel, where the default
// reduces them to 8.
QImage DibToQImage(const void* dib, bool deep) {
  if (!valid(dib)) return {};
  const BITMAPINFOHEADER* h = DibHeader(dib);
  const int w = h->biWidth, ht = h->biHeight, bits = h->biBitCount;
  const uint32_t stride = DibStride(dib);
  const uint8_t* base = DibBits(dib);
  // Row 0 of the QImage is the last row stored: with a height of 3, y = 0 reads stored row 2.
  auto srcRow = [&](int y) { return base + static_cast<size_t>(stride) * static_cast<size_t>(ht - 1 - y); };
  QImage img;
  switch (bits) {
    case 1:
    case 4:
    case 8: {
      img = QImage(w, ht, QImage::Format_Indexed8);
      img.setColorTable(tableOf(dib, 1 << bits));
      for (int y = 0; y < ht; ++y) {
        const uint8_t* s = srcRow(y);
        uchar* d = img.scanLine(y);
        if (bits == 8) {
          // The copy is of w bytes and not of the stride, since the QImage pads its scan lines by
          // its own rule.
          std::memcpy(d, s, static_cast<size_t>(w));
        } else if (bits == 4) {
          // The left pixel of each pair sits in the high four bits.
          for (int x = 0; x < w; ++x) d[x] = (x & 1) ? (s[x >> 1] & 0x0F) : (s[x >> 1] >> 4);
        } else {
          // The leftmost pixel is the top bit: x = 10 reads byte 1 shifted right by 5.
          for (int x = 0; x < w; ++x) d[x] = (s[x >> 3] >> (7 - (x & 7))) & 1;
        }
      }
      break;
    }
    case 16:
      img = QImage(w, ht, QImage::Format_RGB555);
      for (int y = 0; y < ht; ++y) std::memcpy(img.scanLine(y), srcRow(y), static_cast<size_t>(w) * 2);
      break;
    case 24:
      img = QImage(w, ht, QImage::Format_RGB888);
      for (int y = 0; y < ht; ++y) {
        const uint8_t* s = srcRow(y);
        uchar* d = img.scanLine(y);
        for (int x = 0; x < w; ++x) {
          d[3 * x] = s[3 * x + 2];
          d[3 * x + 1] = s[3 * x + 1];
          d[3 * x + 2] = s[3 * x];
        }
      }
      break;
    case 32:
      img = QImage(w, ht, QImage::Format_RGB32);
      // Format_RGB32 lies in memory as blue, green, red and an unused byte on a little-endian
      // machine, which is the DIB's own order, so no swap is needed.
      for (int y = 0; y < ht; ++y) std::memcpy(img.scanLine(y), srcRow(y), static_cast<size_t>(w) * 4);
      break;
    default: {
      const int shift = bits / 3 - 8;
      if (deep) {
        img = QImage(w, ht, QImage::Format_RGBX64);
        // Samples are moved to the top of 16 bits without filling the low ones: a 10-bit 1023 is
        // shifted by 6 and becomes 65472, not 65535.
        const int up = 16 - bits / 3;
        for (int y = 0; y < ht; ++y) {
          const uint8_t* s = srcRow(y);
          auto* d = reinterpret_cast<QRgba64*>(img.scanLine(y));
          for (int x = 0; x < w; ++x) {
            auto at = [&](int c) { return static_cast<quint16>(((s[6 * x + 2 * c] | (s[6 * x + 2 * c + 1] << 8)) << up) & 0xFFFF); };
            d[x] = QRgba64::fromRgba64(at(2), at(1), at(0), 0xFFFF);
          }
        }
      } else {
        img = QImage(w, ht, QImage::Format_RGB888);
        for (int y = 0; y < ht; ++y) {
          const uint8_t* s = srcRow(y);
          uchar* d = img.scanLine(y);
          for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
              // The index 2 - c turns the channels round: c = 0, red in the result, reads the
              // third sample at bytes 4 and 5.
              const unsigned v = static_cast<unsigned>(s[6 * x + 2 * (2 - c)] | (s[6 * x + 2 * (2 - c) + 1] << 8)) >> shift;
              d[3 * x + c] = static_cast<uchar>(v > 255 ? 255 : v);
            }
        }
      }
    }
  }
  // A resolution of zero or less is not passed on, and the QImage keeps its default.
  if (h->biXPelsPerMeter > 0) img.setDotsPerMeterX(h->biXPelsPerMeter);
  if (h->biYPelsPerMeter > 0) img.setDotsPerMeterY(h->biYPelsPerMeter);
  return img;
}

PackedDib QImageToDib(const QImage& source) {
  if (source.isNull()) return {};
  const int w = source.width(), h = source.height();
  PackedDib d;
  const bool grey = source.isGrayscale() && source.depth() <= 8;
  // Grayscale16 is listed here because its depth of 16 fails the grey test above; it becomes a
  // 48-bit DIB with three equal samples.
  const bool deep = source.format() == QImage::Format_RGBX64 || source.format() == QImage::Format_RGBA64 ||
                    source.format() == QImage::Format_RGBA64_Premultiplied || source.format() == QImage::Format_Grayscale16;
  if (grey) {
    const QImage g = source.convertToFormat(QImage::Format_Grayscale8);
    // Create fills the colour table with the ramp 0 to 255, so the grey levels can be stored
    // directly as indices.
    d = PackedDib::Create(w, h, 8);
    if (!d) return {};
    for (int y = 0; y < h; ++y) std::memcpy(d.bits() + static_cast<size_t>(d.stride()) * (h - 1 - y), g.constScanLine(y), static_cast<size_t>(w));
  } else if (deep) {
    const QImage g = source.convertToFormat(QImage::Format_RGBX64);
    d = PackedDib::Create(w, h, 48);
    if (!d) return {};
    for (int y = 0; y < h; ++y) {
      const auto* s = reinterpret_cast<const QRgba64*>(g.constScanLine(y));
      uint8_t* t = d.bits() + static_cast<size_t>(d.stride()) * (h - 1 - y);
      for (int x = 0; x < w; ++x) {
        const quint16 v[3] = {s[x].blue(), s[x].green(), s[x].red()};
        for (int c = 0; c < 3; ++c) {
          // Each sample is written low byte first, the order in which the readers of deep DIBs put
          // it together again.
          t[6 * x + 2 * c] = static_cast<uint8_t>(v[c]);
          t[6 * x + 2 * c + 1] = static_cast<uint8_t>(v[c] >> 8);
        }
      }
    }
  } else {
    // Everything else ends as 24 bits, colour-table images included; an alpha channel is not kept.
    const QImage g = source.convertToFormat(QImage::Format_RGB888);
    d = PackedDib::Create(w, h, 24);
    if (!d) return {};
    for (int y = 0; y < h; ++y) {
      const uchar* s = g.constScanLine(y);
      uint8_t* t = d.bits() + static_cast<size_t>(d.stride()) * (h - 1 - y);
      for (int x = 0; x < w; ++x) {
        t[3 * x] = s[3 * x + 2];
        t[3 * x + 1] = s[3 * x + 1];
        t[3 * x + 2] = s[3 * x];
      }
    }
  }
  d.header()->biXPelsPerMeter = source.dotsPerMeterX();
  d.header()->biYPelsPerMeter = source.dotsPerMeterY();
  return d;
}

namespace {

// Pixels of `size` bytes swapped end for end, in place.
template <size_t size>
void ReverseRow(uint8_t* row, int w) {
  uint8_t* a = row;
  uint8_t* b = row + size * static_cast<size_t>(w - 1);
  // The ends meet in the middle and the loop stops there, so an odd width leaves its centre pixel
  // alone and the two copies never overlap. The width must be at least 1.
  for (; a < b; a += size, b -= size) {
    uint8_t t[size];
    std::memcpy(t, a, size);
    std::memcpy(a, b, size);
    std::memcpy(b, t, size);
  }
}

// Bytes reversed eight at a time from both ends.
void ReverseBytes(uint8_t* row, int w) {
  size_t i = 0, j = static_cast<size_t>(w);
  // Sixteen bytes must remain so that the two words do not overlap. A width of 20 swaps bytes 0–7
  // with 12–19 in one round and leaves bytes 8–11 to std::reverse.
  while (j - i >= 16) {
    uint64_t a, b;
    std::memcpy(&a, row + i, 8);
    std::memcpy(&b, row + j - 8, 8);
    a = __builtin_bswap64(a);
    b = __builtin_bswap64(b);
    std::memcpy(row + i, &b, 8);
    std::memcpy(row + j - 8, &a, 8);
    i += 8;
    j -= 8;
  }
  std::reverse(row + i, row + j);
}

#if defined(__x86_64__)
// Five pixels a shuffle: output pixels x .. x + 4 are the row's pixels n - 5 - x .. n - 1 - x reversed, read
// from the byte before them so that the load stays inside the row; the store's last byte is the next
// pixel's and is written again after. Returns the pixels done.
__attribute__((target("ssse3"))) size_t ReverseTriplesByFive(const uint8_t* row, size_t n, uint8_t* scratch) {
  // Byte 0 of the load is the extra byte before the five pixels, which fill bytes 1 to 15. The
  // shuffle takes the last pixel first but keeps the three bytes of each in order.
  const __m128i order = _mm_setr_epi8(13, 14, 15, 10, 11, 12, 7, 8, 9, 4, 5, 6, 1, 2, 3, 0);
  size_t x = 0;
  // Six pixels must remain, not five, so that the load can start one byte early and the 16-byte
  // store still ends inside the row. For n = 11, x = 0 loads bytes 17–32 and x = 5 loads bytes
  // 2–17; one pixel is left over.
  for (; x + 6 <= n; x += 5) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 3 * (n - 5 - x) - 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(scratch + 3 * x), _mm_shuffle_epi8(v, order));
  }
  return x;
}
bool HasSsse3() {
  static const bool has = __builtin_cpu_supports("ssse3");
  return has;
}
#endif

// Pixels of three bytes reversed through a row of scratch.
void ReverseTriples(uint8_t* row, int w, uint8_t* scratch) {
  const size_t n = static_cast<size_t>(w);
  size_t x = 0;
#if defined(__x86_64__)
  if (HasSsse3()) x = ReverseTriplesByFive(row, n, scratch);
#endif
  // Does the pixels the shuffle left, or the whole row without SSSE3, and overwrites the stray
  // byte after the last store.
  for (; x < n; ++x) {
    const uint8_t* from = row + 3 * (n - 1 - x);
    scratch[3 * x] = from[0];
    scratch[3 * x + 1] = from[1];
    scratch[3 * x + 2] = from[2];
  }
  // Copies back the pixels and not the whole stride, so the padding in the row stays as it was.
  std::memcpy(row, scratch, 3 * n);
}

}  // namespace

// In place, row by row: the result is that of mirroring into a copy of the whole block (the padding, and the
// bits of 1- and 4-bit rows beyond the last pixel, stay as they were), with one row of scratch.
int DibFlipHorizontal(void* dib) {
  if (!dib) return 0;
  const BITMAPINFOHEADER* h = DibHeader(dib);
  const int bits = h->biBitCount;
  // 16-bit images are refused here, which leaves the six-byte deep formats as the sole case for
  // the default branch below.
  if (!(bits == 1 || bits == 4 || bits == 8 || bits == 24 || bits == 32 || DibIsHighBitRgb(dib))) return 0;
  const int w = h->biWidth;
  const uint32_t stride = DibStride(dib);
  std::vector<uint8_t> copy;
  // The scratch row is taken before any pixel moves, so running out of memory returns 0 with the
  // image unchanged. The other depths swap within the row and need none.
  if (bits < 8 || bits == 24) {
    try {
      copy.resize(stride);
    } catch (const std::bad_alloc&) {
      return 0;
    }
  }
  uint8_t* base = DibBits(dib);
  for (int y = 0; y < h->biHeight; ++y) {
    uint8_t* d = base + static_cast<size_t>(stride) * static_cast<size_t>(y);
    switch (bits) {
      case 8: ReverseBytes(d, w); break;
      case 24: ReverseTriples(d, w, copy.data()); break;
      case 32: ReverseRow<4>(d, w); break;
      case 1:
      case 4: {
        // Pixels are read from the copy because the row is overwritten from the left while its
        // right half is still needed.
        std::memcpy(copy.data(), d, stride);
        const uint8_t* s = copy.data();
        for (int x = 0; x < w; ++x) {
          const int from = w - 1 - x;
          if (bits == 1) {
            const int v = (s[from >> 3] >> (7 - (from & 7))) & 1;
            // Replaces a single bit and keeps the other seven. With w = 10, x = 0 takes bit 6 of
            // byte 1 into bit 7 of byte 0, and the six bits after the last pixel are never
            // written.
            d[x >> 3] = static_cast<uint8_t>((d[x >> 3] & ~(0x80 >> (x & 7))) | (v << (7 - (x & 7))));
          } else {
            const int v = (from & 1) ? (s[from >> 1] & 0x0F) : (s[from >> 1] >> 4);
            d[x >> 1] = static_cast<uint8_t>((x & 1) ? ((d[x >> 1] & 0xF0) | v) : ((d[x >> 1] & 0x0F) | (v << 4)));
          }
        }
        break;
      }
      default: ReverseRow<6>(d, w); break;
    }
  }
  return 1;
}

// Rows swapped pairwise in place through one row of scratch.
int DibFlipVertical(void* dib) {
  if (!dib) return 0;
  const int ht = DibHeader(dib)->biHeight;
  const uint32_t stride = DibStride(dib);
  std::unique_ptr<uint8_t[]> row(new (std::nothrow) uint8_t[stride ? stride : 1]);
  if (!row) return 0;
  uint8_t* base = DibBits(dib);
  // Half the height, rounded down, leaves the middle row of an odd count in place: 5 rows swap 0
  // with 4 and 1 with 3. Whole strides move, so this works for every bit count.
  for (int y = 0; y < ht / 2; ++y) {
    uint8_t* a = base + static_cast<size_t>(stride) * static_cast<size_t>(y);
    uint8_t* b = base + static_cast<size_t>(stride) * static_cast<size_t>(ht - 1 - y);
    std::memcpy(row.get(), a, stride);
    std::memcpy(a, b, stride);
    std::memcpy(b, row.get(), stride);
  }
  return 1;
}

// Counts y from the top. Up to 32 bits the results run from 0 to 255; deeper images give their
// samples unscaled, so a 30-bit one reaches 1023 and the caller needs the bit count to compare
// them.
bool DibPixelRgb(const void* dib, int x, int y, uint16_t rgb[3]) {
  if (!dib) return false;
  const BITMAPINFOHEADER* h = DibHeader(dib);
  if (x < 0 || y < 0 || x >= h->biWidth || y >= h->biHeight) return false;
  const uint8_t* row = DibBits(dib) + static_cast<size_t>(DibStride(dib)) * static_cast<size_t>(h->biHeight - 1 - y);
  const int bits = h->biBitCount;
  auto fromIndex = [&](unsigned i) {
    // An index beyond the colour table gives false and leaves rgb untouched.
    if (i >= DibColorCount(dib)) return false;
    const RGBQUAD& c = DibColors(dib)[i];
    rgb[0] = c.rgbRed;
    rgb[1] = c.rgbGreen;
    rgb[2] = c.rgbBlue;
    return true;
  };
  switch (bits) {
    case 1: return fromIndex((row[x >> 3] >> (7 - (x & 7))) & 1);
    case 4: return fromIndex((x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4));
    case 8: return fromIndex(row[x]);
    case 16: {
      const unsigned v = static_cast<unsigned>(row[2 * x] | (row[2 * x + 1] << 8));
      // Repeating the top bits in the low ones spreads 0–31 over the full 0–255: 31 becomes 248 |
      // 7 = 255 and 16 becomes 128 | 4 = 132.
      auto five = [](unsigned c) { return static_cast<uint16_t>((c << 3) | (c >> 2)); };
      rgb[0] = five((v >> 10) & 31);
      rgb[1] = five((v >> 5) & 31);
      rgb[2] = five(v & 31);
      return true;
    }
    case 24:
    case 32: {
      const int n = bits / 8;
      rgb[0] = row[n * x + 2];
      rgb[1] = row[n * x + 1];
      rgb[2] = row[n * x];
      return true;
    }
    default: {
      const uint8_t* p = row + 6 * x;
      rgb[0] = static_cast<uint16_t>(p[4] | (p[5] << 8));
      rgb[1] = static_cast<uint16_t>(p[2] | (p[3] << 8));
      rgb[2] = static_cast<uint16_t>(p[0] | (p[1] << 8));
      return true;
    }
  }
}
