// The plain bodies of the engine's hot operations, each written as the operation is defined, one pixel at a
// time. They define the results: the fast bodies the engine runs give the same bytes, which the tests check
// on a table of small images. Same arguments and results as the functions of engine.h.
#pragma once

#include <cstdint>

#include "image/dib.h"
#include "imageops/kernel.h"
#include "platform/win32.h"

namespace imageops::ref {

// The equalisation mappings, in the order of the filter sheet's choice.
enum class Mapping { Linear = 0, Log = 1, Exp = 2, BestFit = 3 };

int DibRankFilter(void* dib, int size, int passes, int rank);
int DibEqualize(void* dib, Mapping mapping);
int DibEqualizeLocal(void* dib, int window, Mapping mapping);
int DibConvolve(void* dib, const KERNAL* kernel, int passes, int strength);
int DibSobel(void* dib);
// dilate: maximum, else minimum; bpp 1 (grey) or 3 (colour).
int DibMorphFlat(void* dib, const KernelPoint* points, int count, int passes, bool dilate, int bpp);
int DibBinarize(void* dib, int threshold);
int DibDistance(void* dib, int threshold);
// The distance map's pass along the rows of a binarised image (both bodies share it).
void DistanceAlongRows(void* dib);
int DibThin(void* dib, int threshold);
int DibRotateExact(void** pdib, int degrees);
int DibRotate(void** pdib, float angle, int quality);
int DibResize(void** pdib, int newWidth, int newHeight, int method);
int DibFlipHorizontal(void* dib);
// The HLS colour adjustment of one colour: hue + c1 degrees, lightness × (1 + c2 / 100), saturation × (1 +
// c3 / 100) for c3 < 0, else + c3 / 100.
void AdjustHlsColour(uint8_t& blue, uint8_t& green, uint8_t& red, double c1, double c2, double c3);
// DibAdjustColor in the HLS model.
int DibAdjustHls(void* dib, double c1, double c2, double c3);

}  // namespace imageops::ref
