#include "imageops/fast.h"

namespace imageops::fast {

int DibRankFilter(void* dib, int size, int passes, int rank) { return ref::DibRankFilter(dib, size, passes, rank); }
int DibEqualize(void* dib, ref::Mapping mapping) { return ref::DibEqualize(dib, mapping); }
int DibEqualizeLocal(void* dib, int window, ref::Mapping mapping) { return ref::DibEqualizeLocal(dib, window, mapping); }
int DibConvolve(void* dib, const KERNAL* kernel, int passes, int strength) { return ref::DibConvolve(dib, kernel, passes, strength); }
int DibSobel(void* dib) { return ref::DibSobel(dib); }
int DibMorphFlat(void* dib, const KernelPoint* points, int count, int passes, bool dilate, int bpp) {
  return ref::DibMorphFlat(dib, points, count, passes, dilate, bpp);
}
int DibDistance(void* dib, int threshold) { return ref::DibDistance(dib, threshold); }
int DibThin(void* dib, int threshold) { return ref::DibThin(dib, threshold); }
int DibRotateExact(void** pdib, int degrees) { return ref::DibRotateExact(pdib, degrees); }
int DibRotate(void** pdib, float angle, int quality) { return ref::DibRotate(pdib, angle, quality); }
int DibResize(void** pdib, int newWidth, int newHeight, int method) { return ref::DibResize(pdib, newWidth, newHeight, method); }

}  // namespace imageops::fast
