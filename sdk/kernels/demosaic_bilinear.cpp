#include "kernels/demosaic_bilinear.h"

#include "kernels/cpu.h"
#include "kernels/layout.h"

namespace brivo {

namespace {

template <typename T, int N, bool GreenFirst, int CR>
void RowScalar(const T* up, const T* mid, const T* dn, T* out, int x, int width) {
  constexpr int CO = 2 - CR;  // channel of the red or blue of the rows above and below
  auto green = [&](int i, T* p) {
    p[1] = static_cast<T>((unsigned{mid[i]} + up[i - 1]) >> 1);
    p[CR] = static_cast<T>((unsigned{mid[i - 1]} + mid[i + 1]) >> 1);
    p[CO] = static_cast<T>((unsigned{up[i]} + dn[i]) >> 1);
  };
  auto colour = [&](int i, T* p) {
    p[CR] = mid[i];
    p[1] = static_cast<T>((unsigned{up[i]} + dn[i] + mid[i - 1] + mid[i + 1]) >> 2);
    p[CO] = static_cast<T>((unsigned{up[i - 1]} + up[i + 1] + dn[i - 1] + dn[i + 1]) >> 2);
  };
  const int last = width - 3;
  T* p = out + static_cast<size_t>(x) * N;
  for (; x + 1 <= last; x += 2, p += 2 * N) {
    if constexpr (GreenFirst) {
      green(x, p);
      colour(x + 1, p + N);
    } else {
      colour(x, p);
      green(x + 1, p + N);
    }
  }
  if (x <= last) {
    if constexpr (GreenFirst) {
      green(x, p);
    } else {
      colour(x, p);
    }
  }
}

template <typename T, int N>
void RowScalarKind(const T* up, const T* mid, const T* dn, T* out, int x, int width, BilinearRowKind k) {
  if (k.greenFirst) {
    if (k.cr == 0) {
      RowScalar<T, N, true, 0>(up, mid, dn, out, x, width);
    } else {
      RowScalar<T, N, true, 2>(up, mid, dn, out, x, width);
    }
  } else {
    if (k.cr == 0) {
      RowScalar<T, N, false, 0>(up, mid, dn, out, x, width);
    } else {
      RowScalar<T, N, false, 2>(up, mid, dn, out, x, width);
    }
  }
}

// Site tables that are not a Bayer cell of one green and one red or blue per
// row (never built by the library, but accepted): per pixel, by the same rules.
template <typename T>
void InteriorGeneric(const uint8_t* cell, int width, int height, const T* in, T* out, int spp, bool upsideDown, int y0,
                     int y1) {
  const size_t pitch = RowPitchOf<T>(width, spp);
  const size_t w = static_cast<size_t>(width);
  for (int y = y0; y < y1; ++y) {
    const T* mid = in + static_cast<size_t>(y) * w;
    const T* up = mid - w;
    const T* dn = mid + w;
    T* row = ImageRow(out, pitch, OutputRowOf(y, height, upsideDown));
    for (int x = 2; x <= width - 3; ++x) {
      T* p = row + static_cast<size_t>(x) * static_cast<size_t>(spp);
      const int own = cell[(y & 1) * 2 + (x & 1)] & 3;
      const int side = cell[(y & 1) * 2 + ((x + 1) & 1)] & 3;
      const int vert = cell[((y + 1) & 1) * 2 + (x & 1)] & 3;
      const int diag = cell[((y + 1) & 1) * 2 + ((x + 1) & 1)] & 3;
      unsigned v[4] = {0, 0, 0, 0};
      if (own == 1) {
        v[1] = (unsigned{mid[x]} + up[x - 1]) >> 1;
        v[side] = (unsigned{mid[x - 1]} + mid[x + 1]) >> 1;
        v[vert] = (unsigned{up[x]} + dn[x]) >> 1;
      } else {
        v[diag] = (unsigned{up[x - 1]} + up[x + 1] + dn[x - 1] + dn[x + 1]) >> 2;
        v[1] = (unsigned{up[x]} + dn[x] + mid[x - 1] + mid[x + 1]) >> 2;
        v[own] = mid[x];
      }
      for (int c = 0; c < 3; ++c) p[c] = static_cast<T>(v[c]);
    }
  }
}

BilinearRowByteFn SimdRowByte() {
  switch (ActiveCpuPath()) {
#if defined(__x86_64__) || defined(__i386__)
    case CpuPath::Avx2:
      return BilinearRowAvx2Byte;
    case CpuPath::Sse41:
      return BilinearRowSse41Byte;
#endif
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
  if constexpr (sizeof(T) == 1) {
    return SimdRowByte();
  } else {
    return SimdRowUshort();
  }
}

// Raw rows y0 .. y1 - 1 of the interior (rows 2 .. height - 3).
template <typename T>
void Interior(int pattern, const uint8_t* site, int width, int height, const T* in, T* out, int spp, bool upsideDown,
              int y0, int y1) {
  if (width < 5 || height < 5) return;  // no interior pixel
  y0 = y0 < 2 ? 2 : y0;
  y1 = y1 > height - 2 ? height - 2 : y1;
  if (y0 >= y1) return;
  const uint8_t* cell = site + (pattern & 3) * 4;
  // Row kinds of even and odd rows; a standard cell has one green per row
  // and red and blue in channels 0 and 2 on alternate rows.
  BilinearRowKind kind[2];
  bool standard = spp == 3 || spp == 4;
  for (int r = 0; r < 2; ++r) {
    const uint8_t a = cell[r * 2];
    const uint8_t b = cell[r * 2 + 1];
    const bool gFirst = a == 1;
    const uint8_t other = gFirst ? b : a;
    if ((a == 1) == (b == 1) || (other != 0 && other != 2)) standard = false;
    kind[r] = BilinearRowKind{gFirst, other, spp};
  }
  if (standard && (kind[0].greenFirst == kind[1].greenFirst || kind[0].cr == kind[1].cr)) {
    standard = false;
  }
  if (!standard) {
    InteriorGeneric(cell, width, height, in, out, spp, upsideDown, y0, y1);
    return;
  }
  const auto simd = SimdRow<T>();
  const size_t pitch = RowPitchOf<T>(width, spp);
  const size_t w = static_cast<size_t>(width);
  for (int y = y0; y < y1; ++y) {
    const T* mid = in + static_cast<size_t>(y) * w;
    const T* up = mid - w;
    const T* dn = mid + w;
    T* row = ImageRow(out, pitch, OutputRowOf(y, height, upsideDown));
    const BilinearRowKind k = kind[y & 1];
    int x = 2;
    if (simd != nullptr) x = simd(up, mid, dn, row, width, k);
    if (spp == 3) {
      RowScalarKind<T, 3>(up, mid, dn, row, x, width, k);
    } else {
      RowScalarKind<T, 4>(up, mid, dn, row, x, width, k);
    }
  }
}

}  // namespace

void BilinearInterior(int pattern, const uint8_t* site, int width, int height, const uint8_t* in, uint8_t* out, int spp,
                      bool upsideDown, int y0, int y1) {
  Interior(pattern, site, width, height, in, out, spp, upsideDown, y0, y1);
}

void BilinearInterior(int pattern, const uint8_t* site, int width, int height, const uint16_t* in, uint16_t* out,
                      int spp, bool upsideDown, int y0, int y1) {
  Interior(pattern, site, width, height, in, out, spp, upsideDown, y0, y1);
}

}  // namespace brivo
