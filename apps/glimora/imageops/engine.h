// The image-processing engine on packed DIBs (image/dib.h): free functions that change an image in place
// (they take the DIB pointer) or replace it (they take the image slot, the address of the caller's pointer,
// free the old block and store a new one). They return 1 when they did what was asked and 0 when they did
// nothing: a null image, a bit depth or a parameter they do not take, exhausted memory, or a request that
// changes nothing; DibLastError then says which. On 0 the image, and the slot, are as they were, so the
// caller records no undo step. The engine shows nothing, records nothing and keeps no state; it runs on its
// caller's thread.
//
// Coordinates: column x from 0 (left) to width - 1, memory row y from 0 (the bottom row) to height - 1; "up"
// is towards higher memory rows. An 8-bit pixel is a grey level unless a function says it reads the colour
// table. Luminance of a 24-bit pixel is 0.299 red + 0.587 green + 0.114 blue in double precision.
//
// Every function trusts the header of the DIB it is given: DIBs from outside pass DibIsValid first.
#pragma once

#include <cstdint>

#include "image/dib.h"
#include "image/dib_convert.h"  // DibFlipHorizontal, DibFlipVertical
#include "imageops/kernel.h"
#include "platform/win32.h"

// Why the last operation of the engine on this thread that gave 0 did nothing (only meaningful right after
// that 0; the text is the engine's own, for a log or the detail of a message).
const char* DibLastError();

// What a neighbourhood operation does with a pixel whose window reaches outside the image. Each operation
// takes one; its default is the rule the operation is defined with. Every mode computes the pixels whose
// window lies inside alike; passes apply the mode one after the other.
enum class Border {
  kKeep,       // such a pixel keeps its value: only where the whole window lies inside is computed
  kCopy,       // such a pixel takes the result of the nearest computed one: the columns of the computed
               // rows first, then whole rows
  kInside,     // the window takes only its samples that lie inside the image (morphology)
  kReplicate,  // a sample outside takes the value of the nearest pixel inside
};

// ---- Neighbourhood filters (8- and 24-bit) ----

// Median (rank 50) and rank filter over a size × size window (size odd in effect: the half-width is
// (size - 1) / 2), `passes` times: each output is the element at position rank × (n - 1) / 100 of the
// window's n samples in ascending order, blue, green and red apart for 24 bits; every other depth filters
// the bytes of each row. 0 for a rank outside 0..100 or a size below 1; kInside is not taken.
int DibRankFilter(void* dib, int size, int passes, int rank, Border border = Border::kKeep);

// Histogram equalisation over the whole image: the level v becomes Linear 255 C[v], Log 50 ln(163.3133 C[v]
// + 1), Exp exp(ln(e + 255) C[v]) - e, or Best fit a stretch between the 3 % and 97 % levels, C being the
// cumulative histogram (of the luminance for 24 bits, whose three channels then all go through the table).
int DibEqualizeLinear(void* dib);
int DibEqualizeLog(void* dib);
int DibEqualizeExp(void* dib);
int DibEqualizeBestFit(void* dib);
// The same, tile by tile, tiles of `window` pixels anchored at the top left (the last ones take the rest).
// 24-bit pixels scale their channels by mapped / original luminance. 0 for a window below 1 or larger than
// the image, where there is not one tile.
int DibEqualizeLocalLinear(void* dib, int window);
int DibEqualizeLocalLog(void* dib, int window);
int DibEqualizeLocalExp(void* dib, int window);
int DibEqualizeLocalBestFit(void* dib, int window);

// ---- Edge filters and convolution (8- and 24-bit) ----

// Convolution with a kernel record, `passes` times (none when passes <= 0): the weighted sum over the points
// divided by the sum of the weights (truncating; undivided when that is 0), blended with the original by
// strength / 10 (10 is the plain convolution), plus the boost, clamped. The window is the kernel's box. 0 for
// a kernel that is not valid (KernelIsValid); kInside is not taken.
int DibConvolve(void* dib, const KERNAL* kernel, int passes, int strength, Border border = Border::kKeep);
// Gradient magnitudes, per channel, clamped: Sobel's 3 × 3 window, Roberts' cross of the pixel, its right,
// lower and lower right neighbours. kInside is not taken.
int DibSobel(void* dib, Border border = Border::kCopy);
int DibRoberts(void* dib, Border border = Border::kCopy);

// ---- Morphology ----

// The morphology page: filter 0 erode, 1 dilate, 2 open, 3 close (8 and 24 bits), 4 top hat, 5 well
// (convolutions of the size choice, 8 and 24 bits), 6 gradient, 7 distance, 8 thinning (8 bits only);
// element 0..6 (square 2 × 2, row 3 × 1, column 1 × 3, cross 3 × 3, circles 5, 7, 11), size 0..2. Filter 9
// (watershed) is not computed and gives 0, as does anything outside these ranges.
int DibMorphology(void* dib, int bitCount, int passes, int strength, int element, int size, int filter,
                  int threshold);
// Flat erosion (minimum) and dilation (maximum) over the element's points, unreflected (the window); a pixel
// is set only when the extreme is not 255 (erosion) or 0 (dilation), and kept when no point of its window
// counts.
int DibErodeGrey(void* dib, const KernelPoint* points, int count, int passes, Border border = Border::kInside);
int DibDilateGrey(void* dib, const KernelPoint* points, int count, int passes, Border border = Border::kInside);
int DibErodeColor(void* dib, const KernelPoint* points, int count, int passes, Border border = Border::kInside);
int DibDilateColor(void* dib, const KernelPoint* points, int count, int passes, Border border = Border::kInside);
// Erode then dilate (open), dilate then erode (close), each `passes` times.
int DibOpenGrey(void* dib, const KERNAL* kernel, int passes, Border border = Border::kInside);
int DibCloseGrey(void* dib, const KERNAL* kernel, int passes, Border border = Border::kInside);
int DibOpenColor(void* dib, const KERNAL* kernel, int passes, Border border = Border::kInside);
int DibCloseColor(void* dib, const KERNAL* kernel, int passes, Border border = Border::kInside);
// Dilation over the reflected element minus erosion over the element, with weights (8 bits).
int DibMorphGradient(void* dib, const KERNAL* kernel, Border border = Border::kInside);
int DibDilateWeighted(void* dib, const KernelPoint* points, const int32_t* weights, int count,
                      Border border = Border::kInside);
int DibErodeWeighted(void* dib, const KernelPoint* points, const int32_t* weights, int count,
                     Border border = Border::kInside);
// a = max(a - b, 0) over the first biWidth bytes of every row; both DIBs of the same size.
int DibSubtractClamped(void* dib, const void* other);
// Levels above threshold % become white, the others black (through the colour table when it is not 256
// entries long: the grey nearest to its highest or lowest red, split at lo + threshold % of the range).
int DibBinarize(void* dib, int threshold);
// The binarised image's distance to the background, 10 levels a pixel, 255 from 26 pixels on; rows beyond
// the top and bottom are not counted (kInside), a run at the left or right edge counts on from the square
// root of the width.
int DibDistance(void* dib, int threshold);
// The one-pixel skeleton of the bright parts (above threshold %), white on black; a 5 × 5 window, the two
// outermost rows and columns keep their binarised values.
int DibThin(void* dib, int threshold);
// 255 - v over the first biWidth bytes of every row.
int DibInvertBytes(void* dib);

// ---- Geometry ----

// Replacing: clockwise by 90, 180 or 270 degrees (1, 4, 8 and 24 bits).
int DibRotate90(void** pdib);
int DibRotate180(void** pdib);
int DibRotate270(void** pdib);
// Clockwise by any angle (degrees), 1, 4, 8 and 24 bits: exact multiples of 90 take the exact rotations,
// others sample the source bilinearly (quality 0) or bicubically, on a white (0xFF) ground. Indexed images
// interpolate colours and store the nearest index. 0 for an angle within 0.01 of a whole turn.
int DibRotate(void** pdib, float angle, int quality);
// To newWidth × newHeight by method 1 (bilinear) or 2 (bicubic), 1, 4, 8 and 24 bits; the resolution
// scales with the size. 24-bit images go to the resize library first when one is installed.
int DibResize(void** pdib, int newWidth, int newHeight, int method);
// The inclusive rectangle (columns from the left, rows from the top of the picture), 1, 4, 8 and 24 bits.
int DibCrop(void** pdib, const RECT& rect);
// The sampler of rotation and resizing: cubic convolution with parameter -1.
float CubicWeight(float t);
// The resize library's call (source, prepared destination, 0 -> negative on failure); none by default.
using ResizeLibraryFn = int (*)(const void* source, void* destination, int flags);
void SetResizeLibrary(ResizeLibraryFn fn);
