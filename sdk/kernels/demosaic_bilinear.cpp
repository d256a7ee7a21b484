/*
 * Rebuilds three channels per pixel from a raw mosaic by averaging neighbouring samples, with the
 * frame divided between BilinearBorder (the outer two rows and columns) and BilinearInterior (the
 * rest). Both clamp the requested raw rows, pick one of four 2x2 site cells and let StandardKinds
 * turn it into one row kind per row parity. Interior rows and the middle of rows 1 and height-2
 * then share InteriorRow, which joins a SIMD body chosen by ActiveCpuPath to the scalar loops.
 * Cells that do not fit take slower per-site code. Row parity follows the raw row, while
 * upsideDown changes only which output row is written.
 */
#include "kernels/demosaic_bilinear.h"

#include <algorithm>

#if defined(__x86_64__) || defined(__i386__)
#include <emmintrin.h>
#endif

#include "kernels/cpu.h"
#include "kernels/layout.h"

namespace brivo {

namespace {

// Border: the green site keeps its sample and means are limited to max.
// Columns x .. last.
template <typename T, int N, bool GreenFirst, int CR, bool Border>
void RowScalar(const T* up, const T* mid, const T* dn, T* out, int x, int last, unsigned max) {
  constexpr int CO = 2 - CR;  // channel of the red or blue of the rows above and below
  // Without Border the limit compiles away, which matters because max is left at 0 for interior
  // rows and would turn each mean black. The sums are formed in unsigned, so four 16-bit samples
  // cannot overflow.
  auto lim = [max](unsigned v) { return Border ? std::min(v, max) : v; };
  auto green = [&](int i, T* p) {
    // Inside the frame, green is averaged with its upper-left diagonal neighbour, which is also
    // green because the green column alternates from row to row. Samples 10 and 13 give 23 >> 1 =
    // 11, rounded down.
    p[1] = Border ? mid[i] : static_cast<T>((unsigned{mid[i]} + up[i - 1]) >> 1);
    p[CR] = static_cast<T>(lim((unsigned{mid[i - 1]} + mid[i + 1]) >> 1));
    p[CO] = static_cast<T>(lim((unsigned{up[i]} + dn[i]) >> 1));
  };
  auto colour = [&](int i, T* p) {
    p[CR] = mid[i];
    p[1] = static_cast<T>(lim((unsigned{up[i]} + dn[i] + mid[i - 1] + mid[i + 1]) >> 2));
    p[CO] = static_cast<T>(lim((unsigned{up[i - 1]} + up[i + 1] + dn[i - 1] + dn[i + 1]) >> 2));
  };
  T* p = out + static_cast<size_t>(x) * N;
  // Works in column pairs, so x must be even on entry: GreenFirst describes even columns, and an
  // odd start would swap the two site types. With N == 4 the fourth sample is not written.
  for (; x + 1 <= last; x += 2, p += 2 * N) {
    if constexpr (GreenFirst) {
      green(x, p);
      colour(x + 1, p + N);
    } else {
      colour(x, p);
      green(x + 1, p + N);
    }
  }
  // An odd number of columns leaves one at an even position. Width 9 has last = 6, so the pairs
  // start at 2 and 4 and column 6 is done here.
  if (x <= last) {
    if constexpr (GreenFirst) {
      green(x, p);
    } else {
      colour(x, p);
    }
  }
}

// Turns the run-time row kind into template arguments once per call, so the pixel loop carries no
// tests for site order, channel or limit.
template <typename T, int N, bool Border>
void RowScalarKind(const T* up, const T* mid, const T* dn, T* out, int x, int last, BilinearRowKind k) {
  if (k.greenFirst) {
    if (k.cr == 0) {
      RowScalar<T, N, true, 0, Border>(up, mid, dn, out, x, last, k.max);
    } else {
      RowScalar<T, N, true, 2, Border>(up, mid, dn, out, x, last, k.max);
    }
  } else {
    if (k.cr == 0) {
      RowScalar<T, N, false, 0, Border>(up, mid, dn, out, x, last, k.max);
    } else {
      RowScalar<T, N, false, 2, Border>(up, mid, dn, out, x, last, k.max);
    }
  }
}

template <typename T>
void RowScalarAny(const T* up, const T* mid, const T* dn, T* out, int x, int last, BilinearRowKind k) {
  // Empty ranges are normal here: InteriorRow passes 2 .. 1 when the SIMD body starts at column 2.
  if (x > last) return;
  if (k.spp == 3) {
    k.border ? RowScalarKind<T, 3, true>(up, mid, dn, out, x, last, k)
             : RowScalarKind<T, 3, false>(up, mid, dn, out, x, last, k);
  } else {
    k.border ? RowScalarKind<T, 4, true>(up, mid, dn, out, x, last, k)
             : RowScalarKind<T, 4, false>(up, mid, dn, out, x, last, k);
  }
}

// Columns 2 .. width-3 of one row: the SIMD body where there is one, the
// scalar body before and after it.
template <typename T, typename Simd>
void InteriorRow(Simd simd, const T* up, const T* mid, const T* dn, T* out, int width, const BilinearRowKind& k) {
  int begin = 2;
  int end = 2;
  // The body reports its first column through begin and returns the column after its last. For
  // 8-bit AVX2 at width 80 without streaming it does 2 .. 65 in two steps of 32 and returns 66,
  // leaving 66 .. 77 to the scalar code.
  if (simd != nullptr) end = simd(up, mid, dn, out, width, k, &begin);
  // A streaming body may move begin forward to an aligned pixel and then find no room for a step.
  // At width 20 with begin = end = 32, the leading scalar call would run to column 31, past the
  // row; resetting both to 2 makes the trailing call do 2 .. 17 instead.
  if (end <= begin) {
    begin = end = 2;
  }
  RowScalarAny(up, mid, dn, out, 2, begin - 1, k);
  RowScalarAny(up, mid, dn, out, end, width - 3, k);
}

// Interior raw rows y0 .. y1 - 1: f(y, up, mid, dn, output row).
template <typename T, typename F>
void ForInteriorRows(RawRows<T> in, T* out, int width, int height, int spp, bool upsideDown, int y0, int y1, F&& f) {
  // Rows y - 1 and y + 1 are read without a check, so callers must keep y0 .. y1 - 1 at least one
  // row away from the top and bottom.
  const size_t pitch = RowPitchOf<T>(width, spp);
  for (int y = y0; y < y1; ++y)
    f(y, in.Row(y - 1), in.Row(y), in.Row(y + 1), ImageRow(out, pitch, OutputRowOf(y, height, upsideDown)));
}

// Site tables that are not a Bayer cell of one green and one red or blue per
// row (never built by the library, but accepted): per pixel, by the same rules.
template <typename T>
void InteriorGeneric(const uint8_t* cell, int width, int height, RawRows<T> in, T* out, int spp, bool upsideDown,
                     int y0, int y1) {
  ForInteriorRows(in, out, width, height, spp, upsideDown, y0, y1,
                  [&](int y, const T* up, const T* mid, const T* dn, T* row) {
                    for (int x = 2; x <= width - 3; ++x) {
                      T* p = row + static_cast<size_t>(x) * static_cast<size_t>(spp);
                      // The cell holds two sites per row, indexed by the parities of y and x: y =
                      // 3, x = 4 reads cell[2]. The mask keeps the channel within v.
                      const int own = cell[(y & 1) * 2 + (x & 1)] & 3;
                      const int side = cell[(y & 1) * 2 + ((x + 1) & 1)] & 3;
                      const int vert = cell[((y + 1) & 1) * 2 + (x & 1)] & 3;
                      const int diag = cell[((y + 1) & 1) * 2 + ((x + 1) & 1)] & 3;
                      // The fourth slot takes whatever a site value of 3 writes and is not copied
                      // out. A channel that none of the neighbouring sites supplies stays 0.
                      unsigned v[4] = {0, 0, 0, 0};
                      if (own == 1) {
                        v[1] = (unsigned{mid[x]} + up[x - 1]) >> 1;
                        v[side] = (unsigned{mid[x - 1]} + mid[x + 1]) >> 1;
                        v[vert] = (unsigned{up[x]} + dn[x]) >> 1;
                      } else {
                        // The order decides ties: when two positions name the same channel the
                        // later assignment wins, so the pixel's own sample is written last and is
                        // not replaced by a mean.
                        v[diag] = (unsigned{up[x - 1]} + up[x + 1] + dn[x - 1] + dn[x + 1]) >> 2;
                        v[1] = (unsigned{up[x]} + dn[x] + mid[x - 1] + mid[x + 1]) >> 2;
                        v[own] = mid[x];
                      }
                      for (int c = 0; c < 3; ++c) p[c] = static_cast<T>(v[c]);
                    }
                  });
}

BilinearRowByteFn SimdRowByte() {
  switch (ActiveCpuPath()) {
#if defined(__x86_64__) || defined(__i386__)
    case CpuPath::Avx2:
      return BilinearRowAvx2Byte;
    case CpuPath::Sse41:
      return BilinearRowSse41Byte;
#endif
    // A null result tells InteriorRow to do the whole row in scalar code. Off x86 this is the only
    // case left.
    default:
      return nullptr;
  }
}

BilinearRowUshortFn SimdRowUshort() {
  switch (ActiveCpuPath()) {
#if defined(__x86_64__) || defined(__i386__)
    case CpuPath::Avx2:
      return BilinearRowAvx2Ushort;
    case CpuPath::Sse41:
      return BilinearRowSse41Ushort;
#endif
    default:
      return nullptr;
  }
}

template <typename T>
auto SimdRow() {
  // The two function pointer types differ, so this has to be if constexpr: the discarded branch
  // takes no part in deducing the auto return type.
  if constexpr (sizeof(T) == 1) {
    return SimdRowByte();
  } else {
    return SimdRowUshort();
  }
}

// The row kinds of even and odd raw rows; false when the cell is not one
// green and one red or blue per row, red and blue on alternate rows.
bool StandardKinds(const uint8_t* cell, int spp, BilinearRowKind kind[2]) {
  bool standard = spp == 3 || spp == 4;
  for (int r = 0; r < 2; ++r) {
    const uint8_t a = cell[r * 2];
    const uint8_t b = cell[r * 2 + 1];
    const bool gFirst = a == 1;
    const uint8_t other = gFirst ? b : a;
    // Equal tests mean the row has two greens or none. The kinds are filled in even when the cell
    // is rejected, so callers must check the result before using them.
    if ((a == 1) == (b == 1) || (other != 0 && other != 2)) standard = false;
    kind[r] = BilinearRowKind{gFirst, other, spp};
  }
  // Green must change column and the other channel must change between rows. Cell {0, 1, 1, 2}
  // passes with kinds (false, 0) and (true, 2); {1, 0, 1, 2} fails because green stays in the even
  // column, where a green site's diagonals would not be green.
  return standard && kind[0].greenFirst != kind[1].greenFirst && kind[0].cr != kind[1].cr;
}

// ---- the border, position by position, for a standard cell ----
//
// At a green site the left and right neighbours carry the row's red or blue
// (channel cr), the ones above and below the other colour, and the diagonals
// are green; at a red or blue site the four straight neighbours are green and
// the diagonals the other colour. Each mean covers the neighbours inside the
// frame; L, R, U, D say which sides exist.
template <typename T, bool L, bool R, bool U, bool D>
void EdgePixel(const T* up, const T* mid, const T* dn, int x, bool green, int cr, unsigned max, T* p) {
  // n must not be zero. The instantiations in EdgeColumns have at least one horizontal and one
  // vertical side, so the smallest count is 1, for example in a corner.
  auto mean = [max](unsigned sum, unsigned n) { return static_cast<T>(std::min(sum / n, max)); };
  if (green) {
    p[1] = mid[x];
    p[cr] = mean((L ? unsigned{mid[x - 1]} : 0u) + (R ? unsigned{mid[x + 1]} : 0u), unsigned{L} + unsigned{R});
    p[2 - cr] = mean((U ? unsigned{up[x]} : 0u) + (D ? unsigned{dn[x]} : 0u), unsigned{U} + unsigned{D});
  } else {
    p[cr] = mid[x];
    const unsigned g = (L ? unsigned{mid[x - 1]} : 0u) + (R ? unsigned{mid[x + 1]} : 0u) + (U ? unsigned{up[x]} : 0u) +
                       (D ? unsigned{dn[x]} : 0u);
    p[1] = mean(g, unsigned{L} + unsigned{R} + unsigned{U} + unsigned{D});
    unsigned d = 0;
    // Missing sides must not be read at all: up is null in the first row and dn in the last. The
    // constant conditions keep those pointers from being dereferenced.
    if constexpr (U && L) d += up[x - 1];
    if constexpr (U && R) d += up[x + 1];
    if constexpr (D && L) d += dn[x - 1];
    if constexpr (D && R) d += dn[x + 1];
    // The number of diagonals is the vertical sides times the horizontal ones: 1 in a corner, 2
    // along an edge, 4 elsewhere.
    p[2 - cr] = mean(d, (U ? 1u : 0u) * (unsigned{L} + unsigned{R}) + (D ? 1u : 0u) * (unsigned{L} + unsigned{R}));
  }
}

template <typename T, bool U, bool D>
void EdgeColumns(const T* up, const T* mid, const T* dn, int width, const BilinearRowKind& k, unsigned max, T* row,
                 size_t n, bool all) {
  auto green = [&k](int x) { return ((x & 1) == 0) == k.greenFirst; };
  const int w = width;
  EdgePixel<T, false, true, U, D>(up, mid, dn, 0, green(0), k.cr, max, row);
  if (all) {
    // The first and last row: every pixel has neighbours left and right.
    for (int x = 1; x < w - 1; ++x)
      EdgePixel<T, true, true, U, D>(up, mid, dn, x, green(x), k.cr, max, row + static_cast<size_t>(x) * n);
  } else {
    // With all false only columns 0, 1, w - 2 and w - 1 are written, and 2 .. w - 3 belong to
    // InteriorRow or to BilinearInterior. A width of at least 4 keeps these four distinct.
    EdgePixel<T, true, true, U, D>(up, mid, dn, 1, green(1), k.cr, max, row + n);
    EdgePixel<T, true, true, U, D>(up, mid, dn, w - 2, green(w - 2), k.cr, max, row + static_cast<size_t>(w - 2) * n);
  }
  EdgePixel<T, true, false, U, D>(up, mid, dn, w - 1, green(w - 1), k.cr, max, row + static_cast<size_t>(w - 1) * n);
}

template <typename T>
void BorderFast(const BilinearRowKind kind[2], RawRows<T> in, T* out, int width, int height, int bits, int spp,
                bool upsideDown, int y0, int y1) {
  const auto simd = SimdRow<T>();
  const unsigned max = static_cast<unsigned>(MaxSampleValue<T>(bits));
  const size_t pitch = RowPitchOf<T>(width, spp);
  const size_t n = static_cast<size_t>(spp);
  for (int y = y0; y < y1; ++y) {
    T* row = ImageRow(out, pitch, OutputRowOf(y, height, upsideDown));
    const BilinearRowKind& k = kind[y & 1];
    const T* mid = in.Row(y);
    if (y == 0) {
      EdgeColumns<T, false, true>(nullptr, mid, in.Row(1), width, k, max, row, n, true);
      continue;
    }
    if (y == height - 1) {
      EdgeColumns<T, true, false>(in.Row(y - 1), mid, nullptr, width, k, max, row, n, true);
      continue;
    }
    const T* up = in.Row(y - 1);
    const T* dn = in.Row(y + 1);
    if (y == 1 || y == height - 2) {
      // The kind is shared by all rows of the same parity, so the border settings go into a copy.
      // stream stays false, which is why this path needs no fence.
      BilinearRowKind b = k;
      b.border = true;
      b.max = max;
      InteriorRow(simd, up, mid, dn, row, width, b);
    }
    // Rows 2 .. height - 3 get only their four end columns here; for rows 1 and height - 2 this
    // completes what InteriorRow began.
    EdgeColumns<T, true, true>(up, mid, dn, width, k, max, row, n, false);
  }
}

}  // namespace

template <typename T>
void BilinearBorder(int pattern, const uint8_t* site, RawRows<T> in, T* out, int width, int height, int bits, int spp,
                    bool upsideDown, int y0, int y1) {
  // Smaller frames are left unwritten. From 4 x 4 on, rows 1 and height - 2 are different rows and
  // each has both vertical neighbours.
  if (width < 4 || height < 4) return;
  y0 = std::max(y0, 0);
  y1 = std::min(y1, height);
  if (y0 >= y1) return;
  BilinearRowKind kind[2];
  // Only the low two bits of pattern count, so site needs four cells of four bytes; pattern 2
  // starts at byte 8.
  const bool standard = StandardKinds(site + (pattern & 3) * 4, spp, kind);
  if (!standard || ActiveCpuPath() == CpuPath::Scalar) {
    DemosaicBorderReference(pattern, site, in, out, width, height, bits, spp, upsideDown, y0, y1);
    return;
  }
  BorderFast(kind, in, out, width, height, bits, spp, upsideDown, y0, y1);
}

template <typename T>
void BilinearInterior(int pattern, const uint8_t* site, int width, int height, RawRows<T> in, T* out, int spp,
                      bool upsideDown, int y0, int y1, bool stream) {
  if (width < 5 || height < 5) return;  // no interior pixel
  y0 = y0 < 2 ? 2 : y0;
  // Height 10 gives rows 2 .. 7 at most, so callers may pass bands that overlap the border or run
  // past the frame.
  y1 = y1 > height - 2 ? height - 2 : y1;
  if (y0 >= y1) return;
  const uint8_t* cell = site + (pattern & 3) * 4;
  BilinearRowKind kind[2];
  if (!StandardKinds(cell, spp, kind)) {
    InteriorGeneric(cell, width, height, in, out, spp, upsideDown, y0, y1);
    return;
  }
  const auto simd = SimdRow<T>();
  ForInteriorRows(in, out, width, height, spp, upsideDown, y0, y1,
                  [&](int y, const T* up, const T* mid, const T* dn, T* row) {
                    // Each row gets its own copy, so setting stream leaves the two shared kinds
                    // unchanged.
                    BilinearRowKind k = kind[y & 1];
                    k.stream = stream;
                    InteriorRow(simd, up, mid, dn, row, width, k);
                  });
  // One fence after the last row covers all rows of this call. The generic path above returns
  // without it because it writes with ordinary assignments.
  if (stream) StoreFence();
}

void StoreFence() {
#if defined(__x86_64__) || defined(__i386__)
  _mm_sfence();
#endif
}

// The template bodies are defined in this source file, so callers elsewhere can link only against
// the sample types instantiated here.
template void BilinearBorder<uint8_t>(int, const uint8_t*, RawRows<uint8_t>, uint8_t*, int, int, int, int, bool, int,
                                      int);
template void BilinearBorder<uint16_t>(int, const uint8_t*, RawRows<uint16_t>, uint16_t*, int, int, int, int, bool, int,
                                       int);
template void BilinearInterior<uint8_t>(int, const uint8_t*, int, int, RawRows<uint8_t>, uint8_t*, int, bool, int, int,
                                        bool);
template void BilinearInterior<uint16_t>(int, const uint8_t*, int, int, RawRows<uint16_t>, uint16_t*, int, bool, int,
                                         int, bool);

}  // namespace brivo
