// Neighbourhood and edge filters and the convolution.
#include <cmath>
#include <cstring>

#include "imageops/border.h"
#include "imageops/dib_rows.h"
#include "imageops/engine.h"
#include "imageops/fast.h"
#include "imageops/reference.h"

using imageops::Reach;
using imageops::WithBorder;
using imageops::ref::Mapping;

// A window reaches (size - 1) / 2 pixels to each side: size 5 gives 2, size 4 rounds down to 1.
int DibRankFilter(void* dib, int size, int passes, int rank, Border border) {
  const int m = size >= 1 ? (size - 1) / 2 : 0;
  return WithBorder(dib, {m, m, m, m}, Border::kKeep, border, passes, [&](void* d, int n, bool) {
    return imageops::fast::DibRankFilter(d, size, n, rank);
  });
}

int DibEqualizeLinear(void* dib) { return imageops::fast::DibEqualize(dib, Mapping::Linear); }
int DibEqualizeLog(void* dib) { return imageops::fast::DibEqualize(dib, Mapping::Log); }
int DibEqualizeExp(void* dib) { return imageops::fast::DibEqualize(dib, Mapping::Exp); }
int DibEqualizeBestFit(void* dib) { return imageops::fast::DibEqualize(dib, Mapping::BestFit); }
int DibEqualizeLocalLinear(void* dib, int window) { return imageops::fast::DibEqualizeLocal(dib, window, Mapping::Linear); }
int DibEqualizeLocalLog(void* dib, int window) { return imageops::fast::DibEqualizeLocal(dib, window, Mapping::Log); }
int DibEqualizeLocalExp(void* dib, int window) { return imageops::fast::DibEqualizeLocal(dib, window, Mapping::Exp); }
int DibEqualizeLocalBestFit(void* dib, int window) { return imageops::fast::DibEqualizeLocal(dib, window, Mapping::BestFit); }

int DibConvolve(void* dib, const KERNAL* kernel, int passes, int strength, Border border) {
  Reach reach;
  // Offsets are read only from a kernel that passes the check; a null or invalid one leaves reach
  // at its default. The order is left, right, below, above: width 2 with xOffset 0 reaches 0 left
  // and 1 right.
  if (kernel && KernelIsValid(*kernel))
    reach = {kernel->xOffset, kernel->width - 1 - kernel->xOffset, kernel->height - 1 - kernel->yOffset,
             kernel->yOffset};
  return WithBorder(dib, reach, Border::kKeep, border, passes, [&](void* d, int n, bool) {
    return imageops::fast::DibConvolve(d, kernel, n, strength);
  });
}

// kCopy, unlike the kKeep of the rank filter and the convolution, matches a body that fills the
// outermost pixels from their inner neighbours.
int DibSobel(void* dib, Border border) {
  return WithBorder(dib, {1, 1, 1, 1}, Border::kCopy, border, 1,
                    [](void* d, int, bool) { return imageops::fast::DibSobel(d); });
}

namespace {

// Takes the gradient across both diagonals of each 2 by 2 square, reading the scratch copy and
// writing into the image.
int Roberts(void* dib) {
  using namespace imageops;
  if (!dib) return NoImage();
  const Rows r(dib);
  if (r.bits != 8 && r.bits != 24) return DepthNotTaken(r.bits, "8 and 24 bits");
  Block scratch = ScratchCopy(dib);
  if (!scratch) return NoMemory();
  if (r.width < 2 || r.height < 2) return 1;  // no pixel has its diagonal neighbours
  const Rows s(scratch.get());
  const int bpp = r.bits / 8;
  for (int y = r.height - 1; y >= 1; --y) {
    const uint8_t* a = s.row(y);
    const uint8_t* b = s.row(y - 1);
    uint8_t* out = r.row(y);
    // Walks bytes, so i + bpp is the same channel one pixel right. At 24 bits and width 4, i ends
    // at 8 and i + bpp at 11, the last pixel byte.
    for (int i = 0; i < bpp * (r.width - 1); ++i) {
      // Differences of 3 and 4 store 5; two of 255 give about 360, clamped to 255.
      const int d1 = a[i] - b[i + bpp], d2 = b[i] - a[i + bpp];
      out[i] = ClampTrunc(std::sqrt(static_cast<double>(d1 * d1 + d2 * d2)));
    }
    // The last column has no right neighbour and repeats the result beside it.
    std::memcpy(out + bpp * (r.width - 1), out + bpp * (r.width - 2), static_cast<size_t>(bpp));
  }
  // Row 0 has no row below it, so it repeats row 1, which the loop finishes last.
  std::memcpy(r.row(0), r.row(1), static_cast<size_t>(bpp) * static_cast<size_t>(r.width));
  return 1;
}

}  // namespace

// The cross reaches one column right and one row down.
int DibRoberts(void* dib, Border border) {
  return WithBorder(dib, {0, 1, 1, 0}, Border::kCopy, border, 1, [](void* d, int, bool) { return Roberts(d); });
}
