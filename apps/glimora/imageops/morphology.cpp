// Morphology: flat erosion and dilation over point lists, opening and closing, the weighted gradient, the
// binarisation, the distance map and the thinning, behind the morphology page's dispatcher.
#include <algorithm>
#include <cstring>

#include "imageops/dib_rows.h"
#include "imageops/engine.h"
#include "imageops/fast.h"

using namespace imageops;

namespace {

const char16_t* const kElements[] = {u"Square 2x2", u"Row 3x1",    u"Colomn 1x3",  u"Cross 3x3",
                                     u"Circle 5x5", u"Circle 7x7", u"Circle 11x11"};
const char16_t* const kTopHats[] = {u"tophat 3x3", u"tophat 5x5", u"tophat 7x7"};
const char16_t* const kWells[] = {u"well 3x3", u"well 5x5", u"well 7x7"};
const char16_t* const kGradients[] = {u"Square 3x3", u"Square 5x5", u"Square 7x7"};

bool Grey8(void* dib) { return dib && DibHeader(dib)->biBitCount == 8; }

// The weighted dilation (reflected points, maximum of sample + w) or erosion (points as given, minimum of
// sample - w), both modulo 256, w the low byte of the weight. Samples are the pixel bytes when the table
// has 256 entries, else the red of the pixel's entry, and the output the index of the nearest grey.
int MorphWeighted(void* dib, const KernelPoint* points, const int32_t* weights, int count, bool dilate) {
  if (!Grey8(dib) || !points || !weights || count <= 0) return 0;
  const Rows r(dib);
  Block scratch = ScratchCopy(dib);
  if (!scratch) return 0;
  const Rows s(scratch.get());
  const bool direct = DibColorCount(dib) == 256;
  const std::array<RGBQUAD, 256> table = PaddedTable(dib);
  std::optional<NearestIndex> nearest;
  uint8_t greyIndex[256];
  if (!direct) {
    const std::optional<Palette> palette = DibCreatePalette(dib);
    if (!palette) return 0;
    nearest.emplace(*palette);
    for (int v = 0; v < 256; ++v) {
      const auto g = static_cast<uint8_t>(v);
      greyIndex[v] = static_cast<uint8_t>(nearest->Find(g, g, g));
    }
  }
  const int sign = dilate ? -1 : 1;
  for (int y = 0; y < r.height; ++y) {
    uint8_t* out = r.row(y);
    for (int x = 0; x < r.width; ++x) {
      bool any = false;
      int best = 0;
      for (int i = 0; i < count; ++i) {
        const int64_t sx = int64_t{x} + sign * int64_t{points[i].dx}, sy = int64_t{y} + sign * int64_t{points[i].dy};
        if (sx < 0 || sx >= r.width || sy < 0 || sy >= r.height) continue;
        const uint8_t px = s.row(static_cast<int>(sy))[sx];
        const int sample = direct ? px : table[px].rgbRed;
        const uint8_t w = static_cast<uint8_t>(weights[i] & 0xFF);
        const int v = static_cast<uint8_t>(dilate ? sample + w : sample - w);
        if (!any || (dilate ? v > best : v < best)) best = v;
        any = true;
      }
      // A pixel none of whose positions lies inside keeps its value.
      if (any) out[x] = direct ? static_cast<uint8_t>(best) : greyIndex[best];
    }
  }
  return 1;
}

}  // namespace

int DibErodeGrey(void* dib, const KernelPoint* points, int count, int passes) {
  return fast::DibMorphFlat(dib, points, count, passes, false, 1);
}
int DibDilateGrey(void* dib, const KernelPoint* points, int count, int passes) {
  return fast::DibMorphFlat(dib, points, count, passes, true, 1);
}
int DibErodeColor(void* dib, const KernelPoint* points, int count, int passes) {
  return fast::DibMorphFlat(dib, points, count, passes, false, 3);
}
int DibDilateColor(void* dib, const KernelPoint* points, int count, int passes) {
  return fast::DibMorphFlat(dib, points, count, passes, true, 3);
}

namespace {

// Opening (erode, dilate) or closing (dilate, erode) done on a copy, so that a failure of the second step
// leaves the image as it was.
int OpenClose(void* dib, const KERNAL* kernel, int passes, bool open, int bpp) {
  if (!dib || !kernel || !KernelIsValid(*kernel)) return 0;
  PackedDib work = PackedDib::CopyOf(dib);
  if (!work) return 0;
  const KernelPoint* p = kernel->points.data();
  if (!fast::DibMorphFlat(work.get(), p, kernel->count, passes, !open, bpp)) return 0;
  if (!fast::DibMorphFlat(work.get(), p, kernel->count, passes, open, bpp)) return 0;
  std::memcpy(DibBits(dib), work.bits(), Rows(dib).bytes());
  return 1;
}

}  // namespace

int DibOpenGrey(void* dib, const KERNAL* kernel, int passes) { return OpenClose(dib, kernel, passes, true, 1); }
int DibCloseGrey(void* dib, const KERNAL* kernel, int passes) { return OpenClose(dib, kernel, passes, false, 1); }
int DibOpenColor(void* dib, const KERNAL* kernel, int passes) { return OpenClose(dib, kernel, passes, true, 3); }
int DibCloseColor(void* dib, const KERNAL* kernel, int passes) { return OpenClose(dib, kernel, passes, false, 3); }

int DibDilateWeighted(void* dib, const KernelPoint* points, const int32_t* weights, int count) {
  return MorphWeighted(dib, points, weights, count, true);
}
int DibErodeWeighted(void* dib, const KernelPoint* points, const int32_t* weights, int count) {
  return MorphWeighted(dib, points, weights, count, false);
}

int DibSubtractClamped(void* dib, const void* other) {
  if (!Grey8(dib) || !Grey8(const_cast<void*>(other))) return 0;
  const Rows a(dib), b(const_cast<void*>(other));
  if (a.width != b.width || a.height != b.height) return 0;
  for (int y = 0; y < a.height; ++y) {
    uint8_t* pa = a.row(y);
    const uint8_t* pb = b.row(y);
    for (int x = 0; x < a.width; ++x) pa[x] = static_cast<uint8_t>(pa[x] > pb[x] ? pa[x] - pb[x] : 0);
  }
  return 1;
}

int DibMorphGradient(void* dib, const KERNAL* kernel) {
  if (!Grey8(dib) || !kernel || !KernelIsValid(*kernel)) return 0;
  // Both halves on copies: the image changes only when all three steps succeeded.
  PackedDib dilated = PackedDib::CopyOf(dib), eroded = PackedDib::CopyOf(dib);
  if (!dilated || !eroded) return 0;
  const KernelPoint* p = kernel->points.data();
  const int32_t* w = kernel->weights.data();
  if (!DibDilateWeighted(dilated.get(), p, w, kernel->count) || !DibErodeWeighted(eroded.get(), p, w, kernel->count) ||
      !DibSubtractClamped(dilated.get(), eroded.get()))
    return 0;
  std::memcpy(DibBits(dib), dilated.bits(), Rows(dib).bytes());
  return 1;
}

int DibBinarize(void* dib, int threshold) { return fast::DibBinarize(dib, threshold); }
int DibDistance(void* dib, int threshold) { return fast::DibDistance(dib, threshold); }
int DibThin(void* dib, int threshold) { return fast::DibThin(dib, threshold); }

int DibInvertBytes(void* dib) {
  if (!Grey8(dib)) return 0;
  const Rows r(dib);
  for (int y = 0; y < r.height; ++y) {
    uint8_t* p = r.row(y);
    for (int x = 0; x < r.width; ++x) p[x] = static_cast<uint8_t>(255 - p[x]);
  }
  return 1;
}

int DibMorphology(void* dib, int bitCount, int passes, int strength, int element, int size, int filter,
                  int threshold) {
  if (!dib || element < 0 || element > 6 || size < 0 || size > 2 || filter < 0 || filter > 9) return 0;
  if (bitCount != 8 && bitCount != 24) return 0;
  const bool grey = bitCount == 8;
  const KERNAL* e = BuiltinKernelNamed(kElements[element]);
  switch (filter) {
    case 0: return (grey ? DibErodeGrey : DibErodeColor)(dib, e->points.data(), e->count, passes) ? 1 : 0;
    case 1: return (grey ? DibDilateGrey : DibDilateColor)(dib, e->points.data(), e->count, passes) ? 1 : 0;
    case 2: return (grey ? DibOpenGrey : DibOpenColor)(dib, e, passes);
    case 3: return (grey ? DibCloseGrey : DibCloseColor)(dib, e, passes);
    case 4: return DibConvolve(dib, BuiltinKernelNamed(kTopHats[size]), passes, strength);
    case 5: return DibConvolve(dib, BuiltinKernelNamed(kWells[size]), passes, strength);
    case 6: return grey ? DibMorphGradient(dib, BuiltinKernelNamed(kGradients[size])) : 0;
    case 7: return grey ? DibDistance(dib, threshold) : 0;
    case 8: return grey ? DibThin(dib, threshold) : 0;
    default: return 0;  // watershed is not computed
  }
}
