// SSE4.1 body of the 8-bit bilinear interior (the AVX2 bodies are their
// own). 16 pixels per step: the neighbour sums in 16-bit lanes, the green
// and red/blue sites picked by lane parity, then the three planes
// interleaved into the output pixels.
#pragma once

#include <smmintrin.h>

#include <cstdint>

#include "kernels/demosaic_bilinear.h"

namespace brivo {
namespace {

// Shuffle masks that interleave three 16-byte planes into 48 bytes: mask
// [block][plane] picks the plane's bytes for output block 0..2.
struct Interleave3 {
  // The alignment is required: Shuffle3 reads these masks with _mm_load_si128, which faults on an
  // address that is not a multiple of 16.
  alignas(16) uint8_t m[3][3][16];
  constexpr Interleave3() : m{} {
    for (int k = 0; k < 3; ++k) {
      for (int j = 0; j < 16; ++j) {
        // g is the byte's place in the 48-byte output, so it belongs to plane g % 3 and pixel g /
        // 3. For k = 1, j = 1, g is 17: plane 2 gives its byte 5, while planes 0 and 1 get 0x80,
        // which the shuffle turns into a zero byte, ready for the OR in Shuffle3.
        const int g = 16 * k + j;
        for (int p = 0; p < 3; ++p) m[k][p][j] = (g % 3 == p) ? static_cast<uint8_t>(g / 3) : 0x80;
      }
    }
  }
};
constexpr Interleave3 kInterleave3{};

inline __m128i Shuffle3(const __m128i* planes, int block) {
  const auto* m = kInterleave3.m[block];
  const __m128i a = _mm_shuffle_epi8(planes[0], _mm_load_si128(reinterpret_cast<const __m128i*>(m[0])));
  const __m128i b = _mm_shuffle_epi8(planes[1], _mm_load_si128(reinterpret_cast<const __m128i*>(m[1])));
  const __m128i c = _mm_shuffle_epi8(planes[2], _mm_load_si128(reinterpret_cast<const __m128i*>(m[2])));
  return _mm_or_si128(_mm_or_si128(a, b), c);
}

inline __m128i Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// The channels of 8 pixels (16-bit lanes) from the nine neighbour vectors.
template <bool GreenFirst>
inline void Channels(__m128i ul, __m128i uc, __m128i ur, __m128i ml, __m128i mc, __m128i mr, __m128i dl, __m128i dc,
                     __m128i dr, __m128i* g, __m128i* cr, __m128i* co) {
  // A lane sums at most four 8-bit samples, 4 x 255 = 1020, so 16-bit lanes cannot overflow. The
  // shifts drop the fraction.
  const __m128i side = _mm_add_epi16(ml, mr);
  const __m128i vert = _mm_add_epi16(uc, dc);
  const __m128i gG = _mm_srli_epi16(_mm_add_epi16(mc, ul), 1);
  const __m128i gCR = _mm_srli_epi16(side, 1);
  const __m128i gCO = _mm_srli_epi16(vert, 1);
  const __m128i cG = _mm_srli_epi16(_mm_add_epi16(vert, side), 2);
  const __m128i cCO = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(ul, ur), _mm_add_epi16(dl, dr)), 2);
  // Mask 0xAA takes the odd lanes from the second operand. Lane parity equals column parity
  // because the vectors start at x = 2 and advance by 16.
  if constexpr (GreenFirst) {  // even lanes green, odd lanes red or blue
    *g = _mm_blend_epi16(gG, cG, 0xAA);
    *cr = _mm_blend_epi16(gCR, mc, 0xAA);
    *co = _mm_blend_epi16(gCO, cCO, 0xAA);
  } else {
    *g = _mm_blend_epi16(cG, gG, 0xAA);
    *cr = _mm_blend_epi16(mc, gCR, 0xAA);
    *co = _mm_blend_epi16(cCO, gCO, 0xAA);
  }
}

// CR is the output channel of the row's own red or blue and must be 0 or 2; N is the number of
// samples per output pixel. The result is the first column not written, where another body has to
// continue.
template <bool GreenFirst, int CR, int N>
int BilinearRow8(const uint8_t* up, const uint8_t* mid, const uint8_t* dn, uint8_t* out, int width) {
  int x = 2;
  const int last = width - 3;
  const __m128i zero = _mm_setzero_si128();
  const __m128i keep4th = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  // The last interior column is width - 3, and the widest load ends at column x + 16, at most
  // width - 2, so reads stay inside the row. Width 20 gives one step and returns 18; width 19
  // gives none and returns 2.
  for (; x + 15 <= last; x += 16) {
    const __m128i ul = Load(up + x - 1);
    const __m128i uc = Load(up + x);
    const __m128i ur = Load(up + x + 1);
    const __m128i ml = Load(mid + x - 1);
    const __m128i mc = Load(mid + x);
    const __m128i mr = Load(mid + x + 1);
    const __m128i dl = Load(dn + x - 1);
    const __m128i dc = Load(dn + x);
    const __m128i dr = Load(dn + x + 1);
    __m128i gl, crl, col, gh, crh, coh;
    Channels<GreenFirst>(_mm_cvtepu8_epi16(ul), _mm_cvtepu8_epi16(uc), _mm_cvtepu8_epi16(ur), _mm_cvtepu8_epi16(ml),
                         _mm_cvtepu8_epi16(mc), _mm_cvtepu8_epi16(mr), _mm_cvtepu8_epi16(dl), _mm_cvtepu8_epi16(dc),
                         _mm_cvtepu8_epi16(dr), &gl, &crl, &col);
    Channels<GreenFirst>(_mm_unpackhi_epi8(ul, zero), _mm_unpackhi_epi8(uc, zero), _mm_unpackhi_epi8(ur, zero),
                         _mm_unpackhi_epi8(ml, zero), _mm_unpackhi_epi8(mc, zero), _mm_unpackhi_epi8(mr, zero),
                         _mm_unpackhi_epi8(dl, zero), _mm_unpackhi_epi8(dc, zero), _mm_unpackhi_epi8(dr, zero), &gh,
                         &crh, &coh);
    __m128i planes[3];
    // With CR 0 or 2, the indices CR, 1 and 2 - CR are all different, so each plane is filled
    // once. No value exceeds 255, so the saturating pack changes nothing.
    planes[CR] = _mm_packus_epi16(crl, crh);
    planes[1] = _mm_packus_epi16(gl, gh);
    planes[2 - CR] = _mm_packus_epi16(col, coh);
    uint8_t* o = out + static_cast<size_t>(x) * N;
    if constexpr (N == 3) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o), Shuffle3(planes, 0));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 16), Shuffle3(planes, 1));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 32), Shuffle3(planes, 2));
    } else {
      const __m128i p01l = _mm_unpacklo_epi8(planes[0], planes[1]);
      const __m128i p01h = _mm_unpackhi_epi8(planes[0], planes[1]);
      // Pairing plane 2 with zero leaves the fourth byte of each pixel 0, so the OR below can put
      // the buffer's old byte back.
      const __m128i p2l = _mm_unpacklo_epi8(planes[2], zero);
      const __m128i p2h = _mm_unpackhi_epi8(planes[2], zero);
      const __m128i px[4] = {_mm_unpacklo_epi16(p01l, p2l), _mm_unpackhi_epi16(p01l, p2l),
                             _mm_unpacklo_epi16(p01h, p2h), _mm_unpackhi_epi16(p01h, p2h)};
      for (int k = 0; k < 4; ++k) {
        auto* q = reinterpret_cast<__m128i*>(o + 16 * k);
        const __m128i old = _mm_loadu_si128(q);
        _mm_storeu_si128(q, _mm_or_si128(_mm_and_si128(old, keep4th), px[k]));
      }
    }
  }
  return x;
}

// Turns the run-time row kind into one of eight instantiations, so that no choice is left inside
// the pixel loop. An answer of 2 means that no column was written.
inline int BilinearRow8Kind(const uint8_t* up, const uint8_t* mid, const uint8_t* dn, uint8_t* out, int width,
                            BilinearRowKind k) {
  if (k.border) return 2;  // the border rows stay with the scalar body
  if (k.spp == 3) {
    if (k.greenFirst) {
      return k.cr == 0 ? BilinearRow8<true, 0, 3>(up, mid, dn, out, width)
                       : BilinearRow8<true, 2, 3>(up, mid, dn, out, width);
    }
    return k.cr == 0 ? BilinearRow8<false, 0, 3>(up, mid, dn, out, width)
                     : BilinearRow8<false, 2, 3>(up, mid, dn, out, width);
  }
  if (k.spp == 4) {
    if (k.greenFirst) {
      return k.cr == 0 ? BilinearRow8<true, 0, 4>(up, mid, dn, out, width)
                       : BilinearRow8<true, 2, 4>(up, mid, dn, out, width);
    }
    return k.cr == 0 ? BilinearRow8<false, 0, 4>(up, mid, dn, out, width)
                     : BilinearRow8<false, 2, 4>(up, mid, dn, out, width);
  }
  return 2;
}

}  // namespace
}  // namespace brivo
