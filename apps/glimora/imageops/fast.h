// Inside the engine: the fast bodies of the hot operations, each giving the bytes of its plain body
// (reference.h), with the same arguments and results.
#pragma once

#include "imageops/kernel.h"
#include "imageops/reference.h"

namespace imageops::fast {

int DibRankFilter(void* dib, int size, int passes, int rank);
int DibEqualize(void* dib, ref::Mapping mapping);
int DibEqualizeLocal(void* dib, int window, ref::Mapping mapping);
int DibConvolve(void* dib, const KERNAL* kernel, int passes, int strength);
int DibSobel(void* dib);
int DibMorphFlat(void* dib, const KernelPoint* points, int count, int passes, bool dilate, int bpp);
int DibBinarize(void* dib, int threshold);
int DibDistance(void* dib, int threshold);
int DibThin(void* dib, int threshold);
int DibRotateExact(void** pdib, int degrees);
int DibRotate(void** pdib, float angle, int quality);
int DibResize(void** pdib, int newWidth, int newHeight, int method);

}  // namespace imageops::fast
