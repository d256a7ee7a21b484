/*
 * Shrinks a raw frame within its own buffer by summing or averaging blocks of same-colour samples.
 * BinRaw picks the sample type from the bit depth and sends the factor to a template instance,
 * directly for 2 to 5 and through the named functions for 6 to 8. All routes end in BinBody, whose
 * forward scan is what makes working in place possible.
 */
#include "kernels/binning.h"

#include <algorithm>
#include <cstddef>

#include "kernels/layout.h"

namespace brivo {

// Rounds down to an even count so that a colour result consists of whole 2x2 cells: 22 by 3 gives
// 7, then 6. A size below twice the factor gives 0.
int BinnedSize(int size, int factor) {
  if (factor <= 0 || size <= 0) return 0;
  const int s = size / factor;
  return s - (s & 1);
}

namespace {

// Input column of output column x: mono f*x + j; colour 2f*(x/2) + (x&1) + 2j.
template <int F>
inline size_t FirstIn(int x, bool colour) {
  // With F = 3, colour outputs 0, 1, 2, 3 start at inputs 0, 1, 6, 7; output 1 combines 1, 3 and
  // 5. The last input used is at most F * size - 1, so reads stay inside the frame.
  return colour ? static_cast<size_t>(2 * F * (x >> 1) + (x & 1)) : static_cast<size_t>(F * x);
}

// Rows and columns must be visited in ascending order. Each result is written at or before the
// first sample of its own block and ahead of the inputs of all later blocks, so nothing unread is
// overwritten.
template <typename T, int F, bool Avg, bool Colour>
void BinBody(T* buf, int width, int height, int bd) {
  const int bw = BinnedSize(width, F);
  const int bh = BinnedSize(height, F);
  // A frame too small for one output cell is left untouched.
  if (bw <= 0 || bh <= 0) return;
  const unsigned max = static_cast<unsigned>(MaxSampleValue<T>(bd));
  const size_t w = static_cast<size_t>(width);
  constexpr size_t step = Colour ? 2 : 1;  // distance between combined samples
  for (int y = 0; y < bh; ++y) {
    const T* rows = buf + FirstIn<F>(y, Colour) * w;
    T* out = buf + static_cast<size_t>(y) * static_cast<size_t>(bw);
    for (int x = 0; x < bw; ++x) {
      const T* p = rows + FirstIn<F>(x, Colour);
      // Unsigned is wide enough: 64 samples of 65535 add up to 4194240. The block is fully summed
      // before its result is written, as the two may share a position.
      unsigned s = 0;
      for (int i = 0; i < F; ++i) {  // unrolled by the compiler: F is fixed
        const T* r = p + static_cast<size_t>(i) * step * w;
        for (int j = 0; j < F; ++j) s += r[static_cast<size_t>(j) * step];
      }
      if constexpr (Avg) {
        out[x] = static_cast<T>(s / (F * F));  // a shift for 4, 16 and 64
      } else {
        out[x] = static_cast<T>(std::min(s, max));
      }
    }
  }
}

// Turns the run-time colour flag into a template argument, so the inner loops have a fixed step.
template <typename T, int F, bool Avg>
void Bin(T* buf, int width, int height, int bd, bool colour) {
  if (buf == nullptr) return;
  if (colour) {
    BinBody<T, F, Avg, true>(buf, width, height, bd);
  } else {
    BinBody<T, F, Avg, false>(buf, width, height, bd);
  }
}

template <typename T>
void BinAny(T* buf, int width, int height, int factor, bool average, int bd, bool colour) {
  // Packs factor and mode into one key: factor 3 is 6 for sums and 7 for means.
  switch (factor * 2 + (average ? 1 : 0)) {
    case 4:
      return Bin<T, 2, false>(buf, width, height, bd, colour);
    case 5:
      return Bin<T, 2, true>(buf, width, height, bd, colour);
    case 6:
      return Bin<T, 3, false>(buf, width, height, bd, colour);
    case 7:
      return Bin<T, 3, true>(buf, width, height, bd, colour);
    case 8:
      return Bin<T, 4, false>(buf, width, height, bd, colour);
    case 9:
      return Bin<T, 4, true>(buf, width, height, bd, colour);
    case 10:
      return Bin<T, 5, false>(buf, width, height, bd, colour);
    case 11:
      return Bin<T, 5, true>(buf, width, height, bd, colour);
    default:
      return;
  }
}

}  // namespace

void BinRaw(void* buffer, int width, int height, int factor, bool average, int bd, bool colour) {
  if (factor < 2 || factor > 8) return;
  // The depth alone decides how the buffer is read, so it must match how the samples are stored.
  const bool bytes = bd <= 8;
  if (factor <= 5) {
    if (bytes) {
      BinAny(static_cast<uint8_t*>(buffer), width, height, factor, average, bd, colour);
    } else {
      BinAny(static_cast<uint16_t*>(buffer), width, height, factor, average, bd, colour);
    }
    return;
  }
  // Both views are formed, but only the one matching bytes is passed on.
  auto* b8 = static_cast<uint8_t*>(buffer);
  auto* b16 = static_cast<uint16_t*>(buffer);
  switch (factor) {
    case 6:
      if (bytes) {
        (average ? BinRawAvg6x6Byte : BinRawAdd6x6Byte)(b8, width, height, bd, colour);
      } else {
        (average ? BinRawAvg6x6Ushort : BinRawAdd6x6Ushort)(b16, width, height, bd, colour);
      }
      return;
    case 7:
      if (bytes) {
        (average ? BinRawAvg7x7Byte : BinRawAdd7x7Byte)(b8, width, height, bd, colour);
      } else {
        (average ? BinRawAvg7x7Ushort : BinRawAdd7x7Ushort)(b16, width, height, bd, colour);
      }
      return;
    // The range check at the top leaves only factor 8 for this branch.
    default:
      if (bytes) {
        (average ? BinRawAvg8x8Byte : BinRawAdd8x8Byte)(b8, width, height, bd, colour);
      } else {
        (average ? BinRawAvg8x8Ushort : BinRawAdd8x8Ushort)(b16, width, height, bd, colour);
      }
      return;
  }
}

// These wrappers fix type, factor and mode by name, so unlike BinRaw they do not derive the sample
// type from bd; the caller has to pick the matching one.
#define BRIVO_BIN_MEMBER(name, T, F, AVG) \
  void name(T* buf, int width, int height, int bd, bool colour) { Bin<T, F, AVG>(buf, width, height, bd, colour); }
BRIVO_BIN_MEMBER(BinRawAdd6x6Byte, uint8_t, 6, false)
BRIVO_BIN_MEMBER(BinRawAdd6x6Ushort, uint16_t, 6, false)
BRIVO_BIN_MEMBER(BinRawAvg6x6Byte, uint8_t, 6, true)
BRIVO_BIN_MEMBER(BinRawAvg6x6Ushort, uint16_t, 6, true)
BRIVO_BIN_MEMBER(BinRawAdd7x7Byte, uint8_t, 7, false)
BRIVO_BIN_MEMBER(BinRawAdd7x7Ushort, uint16_t, 7, false)
BRIVO_BIN_MEMBER(BinRawAvg7x7Byte, uint8_t, 7, true)
BRIVO_BIN_MEMBER(BinRawAvg7x7Ushort, uint16_t, 7, true)
BRIVO_BIN_MEMBER(BinRawAdd8x8Byte, uint8_t, 8, false)
BRIVO_BIN_MEMBER(BinRawAdd8x8Ushort, uint16_t, 8, false)
BRIVO_BIN_MEMBER(BinRawAvg8x8Byte, uint8_t, 8, true)
BRIVO_BIN_MEMBER(BinRawAvg8x8Ushort, uint16_t, 8, true)
#undef BRIVO_BIN_MEMBER

}  // namespace brivo
