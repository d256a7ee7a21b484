// Neighbourhood and edge filters and the convolution.
#include <cmath>
#include <cstring>

#include "imageops/dib_rows.h"
#include "imageops/engine.h"
#include "imageops/fast.h"
#include "imageops/reference.h"

using imageops::ref::Mapping;

int DibRankFilter(void* dib, int size, int passes, int rank) { return imageops::fast::DibRankFilter(dib, size, passes, rank); }

int DibEqualizeLinear(void* dib) { return imageops::fast::DibEqualize(dib, Mapping::Linear); }
int DibEqualizeLog(void* dib) { return imageops::fast::DibEqualize(dib, Mapping::Log); }
int DibEqualizeExp(void* dib) { return imageops::fast::DibEqualize(dib, Mapping::Exp); }
int DibEqualizeBestFit(void* dib) { return imageops::fast::DibEqualize(dib, Mapping::BestFit); }
int DibEqualizeLocalLinear(void* dib, int window) { return imageops::fast::DibEqualizeLocal(dib, window, Mapping::Linear); }
int DibEqualizeLocalLog(void* dib, int window) { return imageops::fast::DibEqualizeLocal(dib, window, Mapping::Log); }
int DibEqualizeLocalExp(void* dib, int window) { return imageops::fast::DibEqualizeLocal(dib, window, Mapping::Exp); }
int DibEqualizeLocalBestFit(void* dib, int window) { return imageops::fast::DibEqualizeLocal(dib, window, Mapping::BestFit); }

int DibConvolve(void* dib, const KERNAL* kernel, int passes, int strength) {
  return imageops::fast::DibConvolve(dib, kernel, passes, strength);
}

int DibSobel(void* dib) { return imageops::fast::DibSobel(dib); }

int DibRoberts(void* dib) {
  using namespace imageops;
  if (!dib) return 0;
  const Rows r(dib);
  if (r.bits != 8 && r.bits != 24) return 0;
  Block scratch = ScratchCopy(dib);
  if (!scratch) return 0;
  if (r.width < 2 || r.height < 2) return 1;  // no pixel has its diagonal neighbours
  const Rows s(scratch.get());
  const int bpp = r.bits / 8;
  for (int y = r.height - 1; y >= 1; --y) {
    const uint8_t* a = s.row(y);
    const uint8_t* b = s.row(y - 1);
    uint8_t* out = r.row(y);
    for (int i = 0; i < bpp * (r.width - 1); ++i) {
      const int d1 = a[i] - b[i + bpp], d2 = b[i] - a[i + bpp];
      out[i] = ClampTrunc(std::sqrt(static_cast<double>(d1 * d1 + d2 * d2)));
    }
    std::memcpy(out + bpp * (r.width - 1), out + bpp * (r.width - 2), static_cast<size_t>(bpp));
  }
  std::memcpy(r.row(0), r.row(1), static_cast<size_t>(bpp) * static_cast<size_t>(r.width));
  return 1;
}
