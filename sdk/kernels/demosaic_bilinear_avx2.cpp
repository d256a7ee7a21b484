// AVX2 bodies of the bilinear rows, 8-bit and 16-bit. The means stay in the
// sample width: the truncated mean of two is their rounding average less the
// low bit of their difference, and the truncated mean of four is the mean of
// the two pair means, plus one where both pairs and the two means were odd
// (exact: with a + b = 2h + l, (2h1 + l1 + 2h2 + l2) / 4 rounds down to
// (h1 + h2) / 2 unless l1 = l2 = 1, where it is (h1 + h2 + 1) / 2).
// 32 bytes of output pixels' samples per plane a step, lanes by column, then
// the three planes interleaved into pixels.
#include "kernels/demosaic_bilinear.h"

#if defined(__AVX2__)
#include <immintrin.h>
#endif

#include <cstddef>
#include <cstdint>

namespace brivo {

#if defined(__AVX2__)
namespace {

inline __m256i Load(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }
inline void Store(void* p, __m256i v) { _mm256_storeu_si256(static_cast<__m256i*>(p), v); }

// Lane operations of one sample width.
template <typename T>
struct Ops;
template <>
struct Ops<uint8_t> {
  static __m256i Avg(__m256i a, __m256i b) { return _mm256_avg_epu8(a, b); }
  static __m256i Sub(__m256i a, __m256i b) { return _mm256_sub_epi8(a, b); }
  static __m256i Add(__m256i a, __m256i b) { return _mm256_add_epi8(a, b); }
  static __m256i Min(__m256i a, __m256i b) { return _mm256_min_epu8(a, b); }
  static __m256i One() { return _mm256_set1_epi8(1); }
  static __m256i Splat(unsigned v) { return _mm256_set1_epi8(static_cast<char>(v)); }
  // Odd lanes from b.
  static __m256i Odd(__m256i a, __m256i b) { return _mm256_blendv_epi8(a, b, _mm256_set1_epi16(-256)); }
  static constexpr unsigned kFull = 0xFF;
};
template <>
struct Ops<uint16_t> {
  static __m256i Avg(__m256i a, __m256i b) { return _mm256_avg_epu16(a, b); }
  static __m256i Sub(__m256i a, __m256i b) { return _mm256_sub_epi16(a, b); }
  static __m256i Add(__m256i a, __m256i b) { return _mm256_add_epi16(a, b); }
  static __m256i Min(__m256i a, __m256i b) { return _mm256_min_epu16(a, b); }
  static __m256i One() { return _mm256_set1_epi16(1); }
  static __m256i Splat(unsigned v) { return _mm256_set1_epi16(static_cast<short>(v)); }
  static __m256i Odd(__m256i a, __m256i b) { return _mm256_blend_epi16(a, b, 0xAA); }
  static constexpr unsigned kFull = 0xFFFF;
};

// Truncated mean of two, and the low bit of the pair's sum.
template <typename T>
struct Half {
  __m256i h, l;
  Half(__m256i a, __m256i b) {
    l = _mm256_and_si256(_mm256_xor_si256(a, b), Ops<T>::One());
    h = Ops<T>::Sub(Ops<T>::Avg(a, b), l);
  }
};
template <typename T>
__m256i Mean4(const Half<T>& p, const Half<T>& q) {
  const Half<T> m(p.h, q.h);
  return Ops<T>::Add(m.h, _mm256_and_si256(_mm256_and_si256(p.l, q.l), m.l));
}

// The three planes of a step: channel CR, green, channel 2 - CR.
struct Planes {
  __m256i c[3];
};

// Lanes: column x0 + lane, x0 even. Border: the row is an inner border row.
template <typename T, bool GreenFirst, int CR, bool Border, bool Clamp>
inline Planes Step(const T* up, const T* mid, const T* dn, int x, __m256i vmax) {
  using O = Ops<T>;
  const __m256i ul = Load(up + x - 1), uc = Load(up + x), ur = Load(up + x + 1);
  const __m256i ml = Load(mid + x - 1), mc = Load(mid + x), mr = Load(mid + x + 1);
  const __m256i dl = Load(dn + x - 1), dc = Load(dn + x), dr = Load(dn + x + 1);
  const Half<T> side(ml, mr), vert(uc, dc);
  __m256i cG = Mean4<T>(side, vert);
  __m256i cCO = Mean4<T>(Half<T>(ul, ur), Half<T>(dl, dr));
  __m256i gCR = side.h, gCO = vert.h;
  __m256i gG = mc;
  if constexpr (!Border) gG = Half<T>(mc, ul).h;
  if constexpr (Clamp) {
    cG = O::Min(cG, vmax);
    cCO = O::Min(cCO, vmax);
    gCR = O::Min(gCR, vmax);
    gCO = O::Min(gCO, vmax);
  }
  Planes p;
  // Green sites at even lanes when GreenFirst.
  auto pick = [](__m256i atGreen, __m256i atColour) {
    return GreenFirst ? O::Odd(atGreen, atColour) : O::Odd(atColour, atGreen);
  };
  p.c[CR] = pick(gCR, mc);
  p.c[1] = pick(gG, cG);
  p.c[2 - CR] = pick(gCO, cCO);
  return p;
}

// Masks that interleave three 16-byte planes of E-byte samples into 48
// bytes: mask [block][plane] picks the plane's bytes for output block 0..2.
template <int E>
struct Interleave3 {
  alignas(32) uint8_t m[3][3][32];
  constexpr Interleave3() : m{} {
    for (int k = 0; k < 3; ++k) {
      for (int j = 0; j < 16; ++j) {
        const int byte = 16 * k + j;
        const int sample = byte / E;
        for (int p = 0; p < 3; ++p) {
          const uint8_t v = (sample % 3 == p) ? static_cast<uint8_t>((sample / 3) * E + byte % E) : 0x80;
          m[k][p][j] = v;
          m[k][p][16 + j] = v;
        }
      }
    }
  }
};

template <int E>
inline __m256i Block(const Planes& p, int k) {
  static constexpr Interleave3<E> kMasks{};
  const auto* m = kMasks.m[k];
  const __m256i a = _mm256_shuffle_epi8(p.c[0], _mm256_load_si256(reinterpret_cast<const __m256i*>(m[0])));
  const __m256i b = _mm256_shuffle_epi8(p.c[1], _mm256_load_si256(reinterpret_cast<const __m256i*>(m[1])));
  const __m256i c = _mm256_shuffle_epi8(p.c[2], _mm256_load_si256(reinterpret_cast<const __m256i*>(m[2])));
  return _mm256_or_si256(_mm256_or_si256(a, b), c);
}

// 96 bytes of three-sample pixels: each 128-bit half of the planes makes 48
// bytes, the low half first.
// Stream: o is 32-byte aligned and the stores go past the caches.
template <bool Stream>
inline void Put(uint8_t* o, __m256i v) {
  if constexpr (Stream) {
    _mm256_stream_si256(reinterpret_cast<__m256i*>(o), v);
  } else {
    Store(o, v);
  }
}

template <int E, bool Stream>
inline void StoreThree(uint8_t* o, const Planes& p) {
  const __m256i b0 = Block<E>(p, 0), b1 = Block<E>(p, 1), b2 = Block<E>(p, 2);
  Put<Stream>(o, _mm256_permute2x128_si256(b0, b1, 0x20));
  Put<Stream>(o + 32, _mm256_permute2x128_si256(b2, b0, 0x30));
  Put<Stream>(o + 64, _mm256_permute2x128_si256(b1, b2, 0x31));
}

// 128 bytes of four-sample pixels, the fourth sample as the buffer holds it.
template <typename T>
inline void StoreFour(uint8_t* o, const Planes& p) {
  const __m256i zero = _mm256_setzero_si256();
  __m256i q[4];
  if constexpr (sizeof(T) == 1) {
    const __m256i p01l = _mm256_unpacklo_epi8(p.c[0], p.c[1]), p01h = _mm256_unpackhi_epi8(p.c[0], p.c[1]);
    const __m256i p2l = _mm256_unpacklo_epi8(p.c[2], zero), p2h = _mm256_unpackhi_epi8(p.c[2], zero);
    q[0] = _mm256_unpacklo_epi16(p01l, p2l);
    q[1] = _mm256_unpackhi_epi16(p01l, p2l);
    q[2] = _mm256_unpacklo_epi16(p01h, p2h);
    q[3] = _mm256_unpackhi_epi16(p01h, p2h);
  } else {
    const __m256i p01l = _mm256_unpacklo_epi16(p.c[0], p.c[1]), p01h = _mm256_unpackhi_epi16(p.c[0], p.c[1]);
    const __m256i p2l = _mm256_unpacklo_epi16(p.c[2], zero), p2h = _mm256_unpackhi_epi16(p.c[2], zero);
    q[0] = _mm256_unpacklo_epi32(p01l, p2l);
    q[1] = _mm256_unpackhi_epi32(p01l, p2l);
    q[2] = _mm256_unpacklo_epi32(p01h, p2h);
    q[3] = _mm256_unpackhi_epi32(p01h, p2h);
  }
  // q[k] holds pixels 4k .. 4k+3 of the low half and the same of the high
  // half (8-bit; 16-bit: 2k, 2k+1 of each half).
  const __m256i keep = sizeof(T) == 1 ? _mm256_set1_epi32(static_cast<int>(0xFF000000u))
                                      : _mm256_set1_epi64x(static_cast<long long>(0xFFFF000000000000ull));
  const __m256i out[4] = {_mm256_permute2x128_si256(q[0], q[1], 0x20), _mm256_permute2x128_si256(q[2], q[3], 0x20),
                          _mm256_permute2x128_si256(q[0], q[1], 0x31), _mm256_permute2x128_si256(q[2], q[3], 0x31)};
  for (int k = 0; k < 4; ++k) {
    uint8_t* at = o + 32 * k;
    Store(at, _mm256_or_si256(_mm256_and_si256(Load(at), keep), out[k]));
  }
}

// Columns x .. (the result) - 1, x even.
template <typename T, bool GreenFirst, int CR, int N, bool Border, bool Clamp, bool Stream>
int Row(const T* up, const T* mid, const T* dn, T* out, int x, int width, unsigned max) {
  constexpr int kLanes = 32 / sizeof(T);
  const __m256i vmax = Ops<T>::Splat(max);
  const int last = width - 3;
  for (; x + kLanes - 1 <= last; x += kLanes) {
    const Planes p = Step<T, GreenFirst, CR, Border, Clamp>(up, mid, dn, x, vmax);
    uint8_t* o = reinterpret_cast<uint8_t*>(out + static_cast<size_t>(x) * N);
    if constexpr (N == 3) {
      StoreThree<sizeof(T), Stream>(o, p);
    } else {
      StoreFour<T>(o, p);
    }
  }
  return x;
}

template <typename T, int N, bool Border, bool Clamp, bool Stream>
int RowOf(const T* up, const T* mid, const T* dn, T* out, int x, int width, const BilinearRowKind& k) {
  if (k.greenFirst) {
    return k.cr == 0 ? Row<T, true, 0, N, Border, Clamp, Stream>(up, mid, dn, out, x, width, k.max)
                     : Row<T, true, 2, N, Border, Clamp, Stream>(up, mid, dn, out, x, width, k.max);
  }
  return k.cr == 0 ? Row<T, false, 0, N, Border, Clamp, Stream>(up, mid, dn, out, x, width, k.max)
                   : Row<T, false, 2, N, Border, Clamp, Stream>(up, mid, dn, out, x, width, k.max);
}

// The first even column from 2 on whose three-sample pixel starts on 32
// bytes, or -1 when none does within one step.
template <typename T>
int AlignedStart(const T* out) {
  for (int x = 2; x < 2 + 64; x += 2) {
    if ((reinterpret_cast<uintptr_t>(out + static_cast<size_t>(x) * 3) & 31) == 0) return x;
  }
  return -1;
}

template <typename T, int N>
int RowBorder(const T* up, const T* mid, const T* dn, T* out, int width, const BilinearRowKind& k, int* begin) {
  *begin = 2;
  if (!k.border) {
    if constexpr (N == 3) {
      const int x = k.stream ? AlignedStart(out) : -1;
      if (x >= 0) {
        *begin = x;
        return RowOf<T, N, false, false, true>(up, mid, dn, out, x, width, k);
      }
    }
    return RowOf<T, N, false, false, false>(up, mid, dn, out, 2, width, k);
  }
  // The means of samples within the depth cannot pass max.
  return k.max >= Ops<T>::kFull ? RowOf<T, N, true, false, false>(up, mid, dn, out, 2, width, k)
                                : RowOf<T, N, true, true, false>(up, mid, dn, out, 2, width, k);
}

template <typename T>
int RowAny(const T* up, const T* mid, const T* dn, T* out, int width, const BilinearRowKind& k, int* begin) {
  if (k.spp == 3) return RowBorder<T, 3>(up, mid, dn, out, width, k, begin);
  if (k.spp == 4) return RowBorder<T, 4>(up, mid, dn, out, width, k, begin);
  *begin = 2;
  return 2;
}

}  // namespace

int BilinearRowAvx2Byte(const uint8_t* up, const uint8_t* mid, const uint8_t* dn, uint8_t* out, int width,
                        BilinearRowKind kind, int* begin) {
  return RowAny(up, mid, dn, out, width, kind, begin);
}

int BilinearRowAvx2Ushort(const uint16_t* up, const uint16_t* mid, const uint16_t* dn, uint16_t* out, int width,
                          BilinearRowKind kind, int* begin) {
  return RowAny(up, mid, dn, out, width, kind, begin);
}

#else
int BilinearRowAvx2Byte(const uint8_t*, const uint8_t*, const uint8_t*, uint8_t*, int, BilinearRowKind, int* begin) {
  *begin = 2;
  return 2;
}
int BilinearRowAvx2Ushort(const uint16_t*, const uint16_t*, const uint16_t*, uint16_t*, int, BilinearRowKind,
                          int* begin) {
  *begin = 2;
  return 2;
}
#endif

}  // namespace brivo
