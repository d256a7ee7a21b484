/*
 * Filters, equalises, binarises, thins, turns, resizes, flips and recolours DIB images. The Dib
 * functions check their arguments first and return 1 when done. Those that take a block change it
 * in place, the neighbourhood filters reading from a copy so that no pixel sees a neighbour's new
 * value. Those that take a slot build a new block and swap it in as their last step. The distance
 * map and the thinning start from DibBinarize, and DibRotate hands quarter turns to
 * DibRotateExact.
 */
#include "imageops/reference.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "imageops/colorspace.h"
#include "imageops/dib_rows.h"
#include "imageops/engine.h"
#include "imageops/equalize_maps.h"

namespace imageops::ref {

namespace {

int CompareBytes(const void* a, const void* b) {
  const uint8_t x = *static_cast<const uint8_t*>(a), y = *static_cast<const uint8_t*>(b);
  return x < y ? -1 : x > y ? 1 : 0;
}

// Every pixel of the DIB that `into` points at is copied from the scratch block's pixels.
void CopyPixels(void* into, const uint8_t* scratch) {
  const Rows r(into);
  std::memcpy(r.base, DibBits(scratch), r.bytes());
}

}  // namespace

// Replaces each pixel by the value at a given rank of the sorted square window around it. In
// 24-bit images the channels are ranked apart, so the result can be a colour that no pixel of the
// window has. The image itself is written only after the last pass.
int DibRankFilter(void* dib, int size, int passes, int rank) {
  if (!dib) return NoImage();
  if (rank < 0 || rank > 100) return Fail("rank " + std::to_string(rank) + " is outside 0..100");
  if (size < 1) return Fail("a window below 1 pixel");
  if (passes <= 0) return Fail("no pass asked for");
  const Rows r(dib);
  Block scratch = ScratchCopy(dib);
  Block work = Buffer(r.bytes());
  if (!scratch || !work) return NoMemory();
  const Rows s(scratch.get());
  // work starts as a full copy because the loops skip a border of m pixels, which would otherwise
  // hold no image data.
  std::memcpy(work.get(), s.base, s.bytes());
  // An even size rounds down to the next odd window: 3 and 4 both give m = 1 and a 3 × 3 window.
  const int m = (size - 1) / 2;
  const int side = 2 * m + 1;
  const int n = side * side;
  // Rank 0 takes the smallest value, 100 the largest; in a 3 × 3 window rank 50 gives 50 × 8 / 100
  // = 4, the median of 9.
  const int p = rank * (n - 1) / 100;
  std::vector<uint8_t> a0(static_cast<size_t>(n)), a1(static_cast<size_t>(n)), a2(static_cast<size_t>(n));
  const bool colour = r.bits == 24;
  // The byte path filters the bytes of a row; rows of fewer bytes than pixels (1 and 4 bits) stop at the
  // row's end.
  const int columns = colour ? r.width : static_cast<int>(std::min<int64_t>(r.width, r.stride));
  for (int pass = 0; pass < passes; ++pass) {
    for (int y = m; y < r.height - m; ++y) {
      uint8_t* out = work.get() + static_cast<size_t>(r.stride) * static_cast<size_t>(y);
      for (int x = m; x < columns - m; ++x) {
        int k = 0;
        for (int wy = y - m; wy <= y + m; ++wy) {
          const uint8_t* in = s.row(wy);
          for (int wx = x - m; wx <= x + m; ++wx, ++k) {
            if (colour) {
              a0[static_cast<size_t>(k)] = in[3 * wx];
              a1[static_cast<size_t>(k)] = in[3 * wx + 1];
              a2[static_cast<size_t>(k)] = in[3 * wx + 2];
            } else {
              a0[static_cast<size_t>(k)] = in[wx];
            }
          }
        }
        std::qsort(a0.data(), static_cast<size_t>(n), 1, CompareBytes);
        if (colour) {
          std::qsort(a1.data(), static_cast<size_t>(n), 1, CompareBytes);
          std::qsort(a2.data(), static_cast<size_t>(n), 1, CompareBytes);
          out[3 * x] = a0[static_cast<size_t>(p)];
          out[3 * x + 1] = a1[static_cast<size_t>(p)];
          out[3 * x + 2] = a2[static_cast<size_t>(p)];
        } else {
          out[x] = a0[static_cast<size_t>(p)];
        }
      }
    }
    std::memcpy(s.base, work.get(), s.bytes());
  }
  CopyPixels(dib, scratch.get());
  return 1;
}

// An 8-bit image is counted by its bytes, a 24-bit one by the luminance of its pixels cut to a
// whole number. One table is then applied to each pixel byte, so in colour the three channels
// share a curve; in 8 bits the indexes change and the colour table stays.
int DibEqualize(void* dib, Mapping mapping) {
  if (!dib) return NoImage();
  const Rows r(dib);
  if (r.bits != 8 && r.bits != 24) return DepthNotTaken(r.bits, "8 and 24 bits");
  int32_t count[256] = {};
  std::vector<double> y;
  if (r.bits == 8) {
    for (int row = 0; row < r.height; ++row)
      for (int x = 0; x < r.width; ++x) ++count[r.row(row)[x]];
  } else {
    y.resize(static_cast<size_t>(r.width) * static_cast<size_t>(r.height));
    size_t i = 0;
    for (int row = 0; row < r.height; ++row) {
      const uint8_t* p = r.row(row);
      for (int x = 0; x < r.width; ++x, ++i) {
        y[i] = Luminance(p[3 * x], p[3 * x + 1], p[3 * x + 2]);
        ++count[static_cast<int>(y[i])];
      }
    }
  }
  double c[256];
  Cumulative(count, static_cast<double>(r.height), static_cast<double>(r.width), c);
  uint8_t table[256];
  WholeImageTable(c, mapping, r.bits == 24, table);
  const int bytes = r.bits == 8 ? r.width : 3 * r.width;
  for (int row = 0; row < r.height; ++row) {
    uint8_t* p = r.row(row);
    for (int x = 0; x < bytes; ++x) p[x] = table[p[x]];
  }
  return 1;
}

// Equalises each tile from its own histogram. The last tile in each direction takes in the
// remainder: width 10 with window 4 gives two tiles, columns 0..3 and 4..9.
int DibEqualizeLocal(void* dib, int window, Mapping mapping) {
  if (!dib) return NoImage();
  if (window < 1) return Fail("a window below 1 pixel");
  const Rows r(dib);
  if (r.bits != 8 && r.bits != 24) return DepthNotTaken(r.bits, "8 and 24 bits");
  const int tx = r.width / window, ty = r.height / window;
  if (tx == 0 || ty == 0) return Fail("the window is larger than the image: not one tile");
  TileLevels levels;
  for (int i = 0; i < ty; ++i) {
    const int top = r.height - 1 - i * window;
    const int bottom = i == ty - 1 ? 0 : r.height - (i + 1) * window;
    for (int u = 0; u < tx; ++u) {
      const int left = u * window;
      const int right = u == tx - 1 ? r.width - 1 : (u + 1) * window - 1;
      const int tw = right - left + 1, th = top - bottom + 1;
      int32_t count[256] = {};
      std::vector<double> y;
      if (r.bits == 24) y.resize(static_cast<size_t>(tw) * static_cast<size_t>(th));
      size_t k = 0;
      for (int row = top; row >= bottom; --row) {
        const uint8_t* p = r.row(row);
        for (int x = left; x <= right; ++x) {
          if (r.bits == 8) {
            ++count[p[x]];
          } else {
            y[k] = Luminance(p[3 * x], p[3 * x + 1], p[3 * x + 2]);
            ++count[static_cast<int>(y[k])];
            ++k;
          }
        }
      }
      double c[256];
      Cumulative(count, static_cast<double>(tw) * th, 1.0, c);
      TileMap map;
      if (!BuildTileMap(c, mapping, levels, map)) continue;
      // The second walk must visit the pixels in the same order as the first, since y[k] is
      // matched to its pixel by count alone.
      k = 0;
      for (int row = top; row >= bottom; --row) {
        uint8_t* p = r.row(row);
        for (int x = left; x <= right; ++x) {
          if (r.bits == 8) {
            p[x] = map.bytes[p[x]];
          } else {
            const double ratio = TileRatio(map, mapping, y[k++]);
            for (int ch = 0; ch < 3; ++ch) p[3 * x + ch] = ClampTrunc(p[3 * x + ch] * ratio);
          }
        }
      }
    }
  }
  return 1;
}

// Sums are read from scratch and written to work, so the order of the loops does not matter.
// Pixels whose kernel rectangle would leave the image keep their value: a 3 × 3 kernel with both
// offsets 1 on a 5 × 5 image changes only x and y from 1 to 3.
int DibConvolve(void* dib, const KERNAL* kernel, int passes, int strength) {
  if (!dib) return NoImage();
  if (!kernel || !KernelIsValid(*kernel)) return Fail("the kernel is not valid");
  if (passes <= 0) return Fail("no pass asked for");
  const Rows r(dib);
  if (r.bits != 8 && r.bits != 24) return DepthNotTaken(r.bits, "8 and 24 bits");
  Block scratch = ScratchCopy(dib);
  Block work = Buffer(r.bytes());
  if (!scratch || !work) return NoMemory();
  const Rows s(scratch.get());
  std::memcpy(work.get(), s.base, s.bytes());
  const KERNAL& k = *kernel;
  const int bpp = r.bits / 8;
  for (int pass = 0; pass < passes; ++pass) {
    for (int y = r.height - 1 - k.yOffset; y >= k.height - 1 - k.yOffset; --y) {
      uint8_t* out = work.get() + static_cast<size_t>(r.stride) * static_cast<size_t>(y);
      for (int x = k.xOffset; x <= r.width - k.width + k.xOffset; ++x) {
        for (int ch = 0; ch < bpp; ++ch) {
          int32_t sum = 0, wsum = 0;
          for (int i = 0; i < k.count; ++i) {
            const KernelPoint pt = k.points[static_cast<size_t>(i)];
            const int32_t w = k.weights[static_cast<size_t>(i)];
            sum += w * s.row(y + pt.dy)[bpp * (x + pt.dx) + ch];
            wsum += w;
          }
          // The result is normalised by the sum of the weights; a kernel whose weights cancel out
          // gives the raw sum. The division cuts towards zero.
          int64_t v = wsum != 0 ? sum / wsum : sum;
          const int orig = s.row(y)[bpp * x + ch];
          // Strength 10 is the full effect and smaller values blend with the original: 100
          // filtered to 140 at strength 5 gives 100 + 40 × 5 / 10 = 120. The boost is added
          // afterwards, so the strength does not weaken it.
          if (strength != 10) v = orig + (v - orig) * strength / 10;
          v += k.boost;
          out[bpp * x + ch] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
        }
      }
    }
    std::memcpy(s.base, work.get(), s.bytes());
  }
  CopyPixels(dib, scratch.get());
  return 1;
}

// Writes straight into the image while reading the copy. Only pixels with all eight neighbours are
// computed; the outer ring is then filled from the pixels beside it.
int DibSobel(void* dib) {
  if (!dib) return NoImage();
  const Rows r(dib);
  if (r.bits != 8 && r.bits != 24) return DepthNotTaken(r.bits, "8 and 24 bits");
  Block scratch = ScratchCopy(dib);
  if (!scratch) return NoMemory();
  if (r.width < 3 || r.height < 3) return 1;  // no pixel has a full neighbourhood
  const Rows s(scratch.get());
  const int bpp = r.bits / 8;
  for (int y = 1; y <= r.height - 2; ++y) {
    uint8_t* out = r.row(y);
    for (int x = 1; x <= r.width - 2; ++x) {
      for (int ch = 0; ch < bpp; ++ch) {
        auto p = [&](int dx, int dy) { return static_cast<int>(s.row(y + dy)[bpp * (x + dx) + ch]); };
        const int gy = p(-1, -1) + 2 * p(0, -1) + p(1, -1) - p(-1, 1) - 2 * p(0, 1) - p(1, 1);
        const int gx = p(1, -1) + 2 * p(1, 0) + p(1, 1) - p(-1, -1) - 2 * p(-1, 0) - p(-1, 1);
        out[bpp * x + ch] = ClampTrunc(std::sqrt(static_cast<double>(gx * gx + gy * gy)));
      }
    }
    for (int ch = 0; ch < bpp; ++ch) {
      out[bpp * (r.width - 1) + ch] = out[bpp * (r.width - 2) + ch];
      out[ch] = out[bpp + ch];
    }
  }
  const size_t rowBytes = static_cast<size_t>(bpp) * static_cast<size_t>(r.width);
  // The rows are copied after the edge columns of their neighbours have been filled, so the
  // corners get values too.
  std::memcpy(r.row(0), r.row(1), rowBytes);
  std::memcpy(r.row(r.height - 1), r.row(r.height - 2), rowBytes);
  return 1;
}

// Dilation takes the largest sample under the points, erosion the smallest, with a fresh snapshot
// for each pass. Points outside the image are skipped rather than counted as black or white.
int DibMorphFlat(void* dib, const KernelPoint* points, int count, int passes, bool dilate, int bpp) {
  if (!dib) return NoImage();
  if (!points || count <= 0) return Fail("no points");
  if (passes <= 0) return Fail("no pass asked for");
  const Rows r(dib);
  if (r.bits != 8 * bpp) return DepthNotTaken(r.bits, bpp == 1 ? "8 bits" : "24 bits");
  Block snap = Buffer(r.bytes());
  if (!snap) return NoMemory();
  const Rows s{r};
  for (int pass = 0; pass < passes; ++pass) {
    std::memcpy(snap.get(), r.base, r.bytes());
    for (int y = 0; y < r.height; ++y) {
      uint8_t* out = r.row(y);
      for (int x = 0; x < r.width; ++x) {
        for (int ch = 0; ch < bpp; ++ch) {
          int m = dilate ? 0 : 255;
          for (int i = 0; i < count; ++i) {
            const int64_t sx = int64_t{x} + points[i].dx, sy = int64_t{y} + points[i].dy;
            if (sx < 0 || sx >= r.width || sy < 0 || sy >= r.height) continue;
            const int v = snap.get()[static_cast<size_t>(r.stride) * static_cast<size_t>(sy) +
                                     static_cast<size_t>(bpp * sx + ch)];
            m = dilate ? std::max(m, v) : std::min(m, v);
          }
          // When m is still the starting value the pixel keeps what it had. A dilation whose
          // element lacks its centre therefore leaves an isolated 255 standing, although the
          // samples around it are all 0.
          if (m != (dilate ? 0 : 255)) out[bpp * x + ch] = static_cast<uint8_t>(m);
        }
      }
    }
  }
  (void)s;
  return 1;
}

namespace {

// The largest whole number whose square does not exceed v: 63 gives 7, 64 gives 8. The loops after
// the floating-point root correct a result that rounding has put off.
int ISqrt(int64_t v) {
  int64_t s = static_cast<int64_t>(std::sqrt(static_cast<double>(v)));
  while (s * s > v) --s;
  while ((s + 1) * (s + 1) <= v) ++s;
  return static_cast<int>(s);
}

}  // namespace

// Replaces each non-zero pixel by the smaller of a count from the left and one from the right
// since the last 0. A run touching an edge counts on from ⌊√width⌋ there: in a row 64 wide, 20
// white pixels from the left give 9 at x = 0, the smaller of 9 and 20.
void DistanceAlongRows(void* dib) {
  const Rows r(dib);
  const int start = ISqrt(r.width);
  for (int y = 0; y < r.height; ++y) {
    uint8_t* p = r.row(y);
    int c = start;
    for (int x = 0; x < r.width; ++x) {
      c = p[x] ? c + 1 : 0;
      p[x] = static_cast<uint8_t>(std::min(c, 255));
    }
    c = start;
    for (int x = r.width - 1; x >= 0; --x) {
      c = p[x] ? c + 1 : 0;
      p[x] = static_cast<uint8_t>(std::min<int>(p[x], c));
    }
  }
}

// Maps every pixel to one of two values and leaves the colour table alone. With 256 entries the
// byte itself is compared and the results are 0 and 255; with another count the red of the pixel's
// entry decides and the results are two table indexes.
int DibBinarize(void* dib, int threshold) {
  if (!dib) return NoImage();
  if (DibHeader(dib)->biBitCount != 8) return DepthNotTaken(DibHeader(dib)->biBitCount, "8 bits");
  const Rows r(dib);
  Block scratch = ScratchCopy(dib);
  if (!scratch) return NoMemory();
  const Rows s(scratch.get());
  const uint16_t n = DibColorCount(dib);
  uint8_t map[256];
  if (n == 256) {
    const int t = threshold * 255 / 100;
    for (int v = 0; v < 256; ++v) map[v] = v > t ? 255 : 0;
  } else {
    const std::optional<Palette> palette = DibCreatePalette(dib);
    if (!palette) return Fail("the colour table gives no palette");
    const std::array<RGBQUAD, 256> table = PaddedTable(dib);
    int lo = 255, hi = 0;
    for (uint16_t i = 0; i < n; ++i) {
      lo = std::min<int>(lo, table[i].rgbRed);
      hi = std::max<int>(hi, table[i].rgbRed);
    }
    if (n == 0) lo = hi = 0;
    // The split lies threshold % of the way from the lowest to the highest red.
    const int t = lo + threshold * (hi - lo) / 100;
    const NearestIndex nearest(*palette);
    const auto white = static_cast<uint8_t>(nearest.Find(static_cast<uint8_t>(hi), static_cast<uint8_t>(hi), static_cast<uint8_t>(hi)));
    const auto black = static_cast<uint8_t>(nearest.Find(static_cast<uint8_t>(lo), static_cast<uint8_t>(lo), static_cast<uint8_t>(lo)));
    for (int v = 0; v < 256; ++v) map[v] = table[static_cast<size_t>(v)].rgbRed > t ? white : black;
  }
  for (int y = 0; y < r.height; ++y) {
    const uint8_t* in = s.row(y);
    uint8_t* out = r.row(y);
    for (int x = 0; x < r.width; ++x) out[x] = map[in[x]];
  }
  return 1;
}

// Turns the binarised image into ten times the whole distance to the background, capped at 255.
// The rows give each pixel a horizontal distance; the columns then combine its square h with a
// vertical offset k as k² + h.
int DibDistance(void* dib, int threshold) {
  if (!dib) return NoImage();
  const Rows r(dib);
  if (r.bits != 8) return DepthNotTaken(r.bits, "8 bits");
  std::vector<int> h(static_cast<size_t>(r.height));
  if (!DibBinarize(dib, threshold)) return 0;
  DistanceAlongRows(dib);
  for (int x = 0; x < r.width; ++x) {
    for (int y = 0; y < r.height; ++y) h[static_cast<size_t>(y)] = r.row(y)[x] * r.row(y)[x];
    for (int y = 0; y < r.height; ++y) {
      int e = h[static_cast<size_t>(y)];
      if (e != 0) {
        // A row more than √e away cannot help, since k² alone would exceed e. From a horizontal
        // distance of 3, e = 9 and rows up to 3 away are tried; background 2 rows off gives 4 + 0,
        // hence 20.
        const int reach = ISqrt(e);
        for (int k = -reach; k <= reach; ++k)
          if (y + k >= 0 && y + k <= r.height - 1) e = std::min(e, k * k + h[static_cast<size_t>(y + k)]);
      }
      r.row(y)[x] = static_cast<uint8_t>(std::min(255, ISqrt(e) * 10));
    }
  }
  return 1;
}

// Peels bright shapes on a dark ground down to a skeleton. The image is inverted first, so shapes
// are 0 and background 255 while thinning, and inverted back at the end.
int DibThin(void* dib, int threshold) {
  if (!dib) return NoImage();
  const Rows r(dib);
  if (r.bits != 8) return DepthNotTaken(r.bits, "8 bits");
  // The snapshot first, so that a failure leaves the image as it was.
  Block snap = Buffer(r.bytes());
  Block before = ScratchCopy(dib);
  if (!snap || !before) return NoMemory();
  ::DibInvertBytes(dib);
  if (!DibBinarize(dib, threshold)) {
    // The inversion has already been done, so a refusal has to put the old pixels back.
    CopyPixels(dib, before.get());
    return 0;
  }
  std::memcpy(snap.get(), r.base, r.bytes());
  auto at = [&](int x, int y) { return snap.get()[static_cast<size_t>(r.stride) * static_cast<size_t>(y) + static_cast<size_t>(x)]; };
  // Counts the steps from background to shape around a ring of eight neighbours. Exactly one step
  // means that the shape neighbours form a single arc, so removing the centre does not split the
  // shape.
  auto A = [](const int (&s)[8]) {
    int n = 0;
    for (int i = 0; i < 8; ++i) n += s[i] == 0 && s[(i + 1) % 8] == 1;
    return n;
  };
  // Passes repeat until one removes nothing. Decisions read snap while deletions go to the image,
  // so the order of the pixels within a pass has no effect.
  for (bool deleted = true; deleted;) {
    deleted = false;
    // The 5 × 5 window needs two pixels on each side, so the outer two rows and columns are never
    // thinned, and an image under 5 pixels either way is only binarised.
    for (int y = 2; y <= r.height - 3; ++y) {
      for (int x = 2; x <= r.width - 3; ++x) {
        if (at(x, y) == 255) continue;
        int N[5][5];
        for (int m = 0; m < 5; ++m)
          for (int n = 0; n < 5; ++n) N[m][n] = at(x + n - 2, y + 2 - m) == 0 ? 1 : 0;
        const int b = N[1][1] + N[1][2] + N[1][3] + N[2][1] + N[2][3] + N[3][1] + N[3][2] + N[3][3];
        // Fewer than 2 shape neighbours marks an end or a lone pixel, more than 6 an inner one;
        // both stay.
        if (b < 2 || b > 6) continue;
        const int s1[8] = {N[1][2], N[1][1], N[2][1], N[3][1], N[3][2], N[3][3], N[2][3], N[1][3]};
        if (A(s1) != 1) continue;
        // s2 is the ring around the pixel at N[1][2], s3 the one around N[2][1]. They keep a line
        // two pixels thick from losing both sides in one pass: in a horizontal pair the row with
        // background at N[1][2] is deleted, while the other has N[1][2], N[2][1] and N[2][3] set
        // and A(s2) = 1, and stays.
        const int s2[8] = {N[0][2], N[0][1], N[1][1], N[2][1], N[2][2], N[2][3], N[1][3], N[0][3]};
        if (N[1][2] * N[2][1] * N[2][3] != 0 && A(s2) == 1) continue;
        const int s3[8] = {N[1][1], N[1][0], N[2][0], N[3][0], N[3][1], N[3][2], N[2][2], N[1][2]};
        if (N[1][2] * N[2][1] * N[3][2] != 0 && A(s3) == 1) continue;
        r.row(y)[x] = 255;
        deleted = true;
      }
    }
    std::memcpy(snap.get(), r.base, r.bytes());
  }
  ::DibInvertBytes(dib);
  return 1;
}

namespace {

// The slot takes ownership of the new block. Rows views and samplers on the old one point at freed
// memory from here on, so callers do this last.
void Replace(void** pdib, Block b) {
  std::free(*pdib);
  *pdib = b.release();
}

bool Sampled(int bits) { return bits == 1 || bits == 4 || bits == 8 || bits == 24; }

// One destination pixel from the source at (u + fx, v + fy), neighbours clamped into the source.
// The colours of an indexed source: its padded table and the nearest index of its palette.
struct SourceColours {
  std::array<RGBQUAD, 256> table;
  std::optional<CachedNearestIndex> nearest;
  explicit SourceColours(const void* dib) : table(PaddedTable(dib)) {
    if (const std::optional<Palette> p = DibCreatePalette(dib)) nearest.emplace(*p);
  }
};

// Reads colours from the source and writes them at the source's depth, so the destination row must
// have that depth too. It only refers to the Rows and SourceColours it was given, which must
// outlive it.
struct Sampler {
  const Rows& src;
  const std::array<RGBQUAD, 256>* table;  // indexed sources
  CachedNearestIndex* nearest;
  Sampler(const Rows& s, SourceColours& c) : src(s), table(&c.table), nearest(c.nearest ? &*c.nearest : nullptr) {}

  void Fetch(int x, int y, float out[3]) const {
    x = std::clamp(x, 0, src.width - 1);
    y = std::clamp(y, 0, src.height - 1);
    const uint8_t* row = src.row(y);
    if (src.bits == 24) {
      out[0] = row[3 * x];
      out[1] = row[3 * x + 1];
      out[2] = row[3 * x + 2];
    } else {
      const RGBQUAD& c = (*table)[static_cast<size_t>(IndexAt(row, x, src.bits))];
      out[0] = c.rgbBlue;
      out[1] = c.rgbGreen;
      out[2] = c.rgbRed;
    }
  }
  void Store(uint8_t* row, int x, const float v[3]) const {
    const uint8_t b = ClampTrunc(v[0]), g = ClampTrunc(v[1]), r = ClampTrunc(v[2]);
    if (src.bits == 24) {
      row[3 * x] = b;
      row[3 * x + 1] = g;
      row[3 * x + 2] = r;
    } else {
      SetIndexAt(row, x, src.bits, nearest->Find(r, g, b));
    }
  }
  void Bilinear(int u, int v, float fx, float fy, float out[3]) const {
    float s00[3], s10[3], s01[3], s11[3];
    Fetch(u, v, s00);
    Fetch(u + 1, v, s10);
    Fetch(u, v + 1, s01);
    Fetch(u + 1, v + 1, s11);
    // The four weights add up to 1: fx 0.25 and fy 0.5 give 0.375, 0.125, 0.375 and 0.125.
    const float w00 = (1 - fx) * (1 - fy), w10 = fx * (1 - fy), w01 = (1 - fx) * fy, w11 = fx * fy;
    for (int ch = 0; ch < 3; ++ch) out[ch] = w00 * s00[ch] + w10 * s10[ch] + w01 * s01[ch] + w11 * s11[ch];
  }
  // Samples at (u + fx, v + fy) and stores the result as pixel x of the row.
  void Sample(uint8_t* row, int x, int u, int v, float fx, float fy, bool bilinear) const {
    float value[3];
    if (bilinear) Bilinear(u, v, fx, fy, value);
    else Bicubic(u, v, fx, fy, value);
    Store(row, x, value);
  }
  void Bicubic(int u, int v, float fx, float fy, float out[3]) const {
    // Weights by distance to the columns u - 1 to u + 2; fx 0.25 gives distances 1.25, 0.25, 0.75
    // and 1.75. Each row is summed with these, then the four rows with rw.
    const float cw[4] = {CubicWeight(fx + 1), CubicWeight(fx), CubicWeight(1 - fx), CubicWeight(2 - fx)};
    const float rw[4] = {CubicWeight(fy + 1), CubicWeight(fy), CubicWeight(1 - fy), CubicWeight(2 - fy)};
    out[0] = out[1] = out[2] = 0;
    for (int j = 0; j < 4; ++j) {
      float row[3] = {0, 0, 0};
      for (int i = 0; i < 4; ++i) {
        float s[3];
        Fetch(u - 1 + i, v - 1 + j, s);
        for (int ch = 0; ch < 3; ++ch) row[ch] += cw[i] * s[ch];
      }
      for (int ch = 0; ch < 3; ++ch) out[ch] += rw[j] * row[ch];
    }
  }
};

}  // namespace

// Each destination pixel looks up its source pixel, so none is left unset. Indexes are copied as
// they are, without a nearest-colour search, so a turn changes no colour.
int DibRotateExact(void** pdib, int degrees) {
  if (!pdib || !*pdib) return NoImage();
  const Rows s(*pdib);
  if (!Sampled(s.bits)) return DepthNotTaken(s.bits, "1, 4, 8 and 24 bits");
  if (degrees != 90 && degrees != 180 && degrees != 270)
    return Fail(std::to_string(degrees) + " degrees is no quarter turn");
  const int nw = degrees == 180 ? s.width : s.height, nh = degrees == 180 ? s.height : s.width;
  Block b = BlockLike(*pdib, nw, nh, 0);
  if (!b) return NoMemory();
  const Rows d(b.get());
  const int bpp = s.bits == 24 ? 3 : 0;
  for (int y = 0; y < nh; ++y) {
    uint8_t* out = d.row(y);
    for (int x = 0; x < nw; ++x) {
      int ox, oy;
      TurnedFrom(degrees, x, y, s.width, s.height, ox, oy);
      const uint8_t* in = s.row(oy);
      if (bpp) std::memcpy(out + 3 * x, in + 3 * ox, 3);
      else SetIndexAt(out, x, s.bits, IndexAt(in, ox, s.bits));
    }
  }
  Replace(pdib, std::move(b));
  return 1;
}

// Quarter turns go to the exact copy; other angles are traced back from each destination pixel to
// a source position and interpolated there, bilinear for quality 0 and bicubic otherwise. A whole
// turn is reported as a failure and leaves the image unchanged.
int DibRotate(void** pdib, float angle, int quality) {
  if (!pdib || !*pdib) return NoImage();
  const Rows s(*pdib);
  const Turn t = TurnOf(angle, s.width, s.height);
  if (t.exact > 0) return DibRotateExact(pdib, t.exact);
  if (t.exact < 0) return Fail("a whole turn: nothing changes");
  if (!Sampled(s.bits)) return DepthNotTaken(s.bits, "1, 4, 8 and 24 bits");
  const float c = t.c, sn = t.s;
  const int nw = t.nw, nh = t.nh;
  SourceColours colours(*pdib);
  Block b = BlockLike(*pdib, nw, nh, 0xFF);
  if (!b) return NoMemory();
  const Rows d(b.get());
  const Sampler sampler(s, colours);
  const float halfW = static_cast<float>(s.width / 2), halfH = static_cast<float>(s.height / 2);
  for (int y = 0; y < nh; ++y) {
    uint8_t* out = d.row(y);
    for (int x = 0; x < nw; ++x) {
      // Positions are taken from the centre with y against the row order, rotated, and moved back
      // to the source's centre in row order.
      const float dx = static_cast<float>(x - nw / 2), dy = static_cast<float>(nh / 2 - y);
      const float sx = dx * c + dy * sn + halfW;
      const float sy = halfH - (dy * c - dx * sn);
      const int u = static_cast<int>(sx), v = static_cast<int>(sy);
      if (u < 0 || u >= s.width || v < 0 || v >= s.height) continue;
      sampler.Sample(out, x, u, v, sx - static_cast<float>(u), sy - static_cast<float>(v), quality == 0);
    }
  }
  Replace(pdib, std::move(b));
  return 1;
}

int DibResize(void** pdib, int newWidth, int newHeight, int method) {
  if (!pdib || !*pdib) return NoImage();
  const Rows s(*pdib);
  if (newWidth == s.width && newHeight == s.height) return Fail("the size is the image's: nothing changes");
  if (newWidth < 1 || newHeight < 1) return Fail("a size below 1 pixel");
  if (method != 1 && method != 2) return Fail("method " + std::to_string(method) + " is not 1 or 2");
  if (!Sampled(s.bits)) return DepthNotTaken(s.bits, "1, 4, 8 and 24 bits");
  Block b = BlockLike(*pdib, newWidth, newHeight, 0);
  if (!b) return NoMemory();
  ScaleHeader(*DibHeader(b.get()), *DibHeader(*pdib));
  const Rows d(b.get());
  SourceColours colours(*pdib);
  const Sampler sampler(s, colours);
  const float rx = static_cast<float>(s.width) / static_cast<float>(newWidth);
  const float ry = static_cast<float>(s.height) / static_cast<float>(newHeight);
  for (int i = 0; i < newHeight; ++i) {
    uint8_t* out = d.row(i);
    const float sy = static_cast<float>(i) * ry;
    const int v = static_cast<int>(sy);
    const float fy = sy - static_cast<float>(v);
    for (int j = 0; j < newWidth; ++j) {
      // Enlarging 4 columns to 8 gives rx = 0.5, so column 3 samples at 1.5, halfway between
      // source columns 1 and 2. Column 0 always falls on source column 0.
      const float sx = static_cast<float>(j) * rx;
      const int u = static_cast<int>(sx);
      sampler.Sample(out, j, u, v, sx - static_cast<float>(u), fy, method == 1);
    }
  }
  Replace(pdib, std::move(b));
  return 1;
}

// Mirrors each row into the scratch block and copies that back, since writing in place would
// overwrite pixels still to be read. The deep formats move 6 bytes per pixel.
int DibFlipHorizontal(void* dib) {
  if (!dib) return NoImage();
  const Rows r(dib);
  const bool deep = DibIsHighBitRgb(dib);
  if (!(r.bits == 1 || r.bits == 4 || r.bits == 8 || r.bits == 24 || r.bits == 32 || deep))
    return DepthNotTaken(r.bits, "1, 4, 8, 24, 32 and 30 to 48 bits");
  Block scratch = ScratchCopy(dib);
  if (!scratch) return NoMemory();
  const Rows s(scratch.get());
  const int w = r.width;
  for (int y = 0; y < r.height; ++y) {
    const uint8_t* in = r.row(y);
    uint8_t* out = s.row(y);
    for (int x = 0; x < w; ++x) {
      const int from = w - 1 - x;
      if (r.bits < 8 || r.bits == 8) SetIndexAt(out, x, r.bits, IndexAt(in, from, r.bits));
      else if (r.bits == 24) std::memcpy(out + 3 * x, in + 3 * from, 3);
      else if (r.bits == 32) std::memcpy(out + 4 * x, in + 4 * from, 4);
      else std::memcpy(out + 6 * x, in + 6 * from, 6);
    }
  }
  CopyPixels(dib, scratch.get());
  return 1;
}

// c1 is a hue shift in degrees, c2 and c3 are percentages. Lightness is scaled: 0.5 with c2 = 20
// becomes 0.6. Saturation is scaled down for a negative c3 but raised by adding for a positive
// one: 0.4 becomes 0.2 at -50 and 0.9 at 50.
void AdjustHlsColour(uint8_t& blue, uint8_t& green, uint8_t& red, double c1, double c2, double c3) {
  const double shift = c1 < 0 ? c1 + 360 : c1;
  double h, l, s;
  RgbToHls(red, green, blue, h, l, s);
  // The hue shifted and reduced to 0 <= h < 360.
  h = std::fmod(h + shift, 360.0);
  if (h < 0) h += 360;
  // Adding 360 to a tiny negative hue can round to exactly 360, which is outside the range.
  if (h >= 360) h -= 360;
  l = std::clamp(l * (1 + c2 / 100), 0.0, 1.0);
  s = std::clamp(c3 < 0 ? s * (1 + c3 / 100) : s + c3 / 100, 0.0, 1.0);
  HlsToRgb(h, l, s, red, green, blue);
}

int DibAdjustHls(void* dib, double c1, double c2, double c3) {
  if (!dib) return NoImage();
  const int count = DibColorCount(dib);
  if (count == 0 && DibHeader(dib)->biBitCount != 24)
    return DepthNotTaken(DibHeader(dib)->biBitCount, "24 bits and images with a colour table");
  // Leaving here spares the image a trip through HLS and back, whose rounding could change
  // colours.
  if (c1 == 0 && c2 == 0 && c3 == 0) return 1;
  if (count != 0) {
    RGBQUAD* c = DibColors(dib);
    // With a colour table only the entries change; the pixels keep their indexes.
    for (int i = 0; i < count; ++i) AdjustHlsColour(c[i].rgbBlue, c[i].rgbGreen, c[i].rgbRed, c1, c2, c3);
    return 1;
  }
  const Rows r(dib);
  for (int y = 0; y < r.height; ++y) {
    uint8_t* p = r.row(y);
    for (int x = 0; x < r.width; ++x, p += 3) AdjustHlsColour(p[0], p[1], p[2], c1, c2, c3);
  }
  return 1;
}

}  // namespace imageops::ref
