// The kernel record: a small grid of weighted elements around an anchor cell. Convolution weighs the
// neighbourhood of a pixel with it; morphology takes the minimum or maximum over its elements. The built-in
// set is constant; lists and editors hold copies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/wstr.h"

struct KernelPoint {
  int32_t dx;  // to the right of the anchor
  int32_t dy;  // above the anchor (towards higher memory rows)
  bool operator==(const KernelPoint&) const = default;
};

struct KERNAL {
  int32_t width = 0;    // grid columns
  int32_t height = 0;   // grid rows
  int32_t xOffset = 0;  // anchor column from the left
  int32_t yOffset = 0;  // anchor row from the top
  int32_t count = 0;    // elements
  int32_t boost = 0;    // added to every convolved sample
  std::vector<KernelPoint> points;
  WString name;
  std::vector<int32_t> weights;
};

// The largest grid a kernel may have: the editor's grids are far smaller, and a convolution visits every
// element for every pixel.
constexpr int32_t kKernelMaxSide = 64;
// The largest sum of the weights' sizes: 255 times it fits a signed 32-bit sum.
constexpr int64_t kKernelMaxWeightSum = int64_t{1} << 23;

// Whether a record can be trusted by the convolution and morphology: sides 1..kKernelMaxSide, the anchor
// inside the grid, 0..width × height elements with as many points and weights, every element inside the
// grid (-xOffset <= dx <= width - 1 - xOffset, yOffset - height + 1 <= dy <= yOffset), and weights whose
// sizes sum to at most kKernelMaxWeightSum.
bool KernelIsValid(const KERNAL& k);

// The built-in record with that index (0..44, in name order of the built-in set), or null.
const KERNAL* BuiltinKernel(int index);
constexpr int kBuiltinKernelCount = 45;
// The built-in record of that name ("lopass 3x3", "sculpt ", ...), the three Gauss records included; null
// when there is none.
const KERNAL* BuiltinKernelNamed(WStringView name);
// "gauss 3x3", "gauss 5x5", "gauss 7x7" for the size choices 0, 1, 2; null for others.
const KERNAL* GaussKernel(int sizeChoice);

// A record made from a grid: rows from the top, each cell a weight, cells of `present` false carry no
// element. Used by the built-in set and the kernel editor.
KERNAL KernelFromGrid(WStringView name, int width, int height, int xOffset, int yOffset, int boost,
                      const std::vector<int32_t>& cells, const std::vector<bool>& present);

// Kernel files ("conkernel.dat", "morkernel.dat"): a marker -1 (UTF-16 names; absent in the older form with
// names in the legacy code page), the record count, then the records: width, height, xOffset, yOffset,
// count, boost, count points (dx, dy), the name length and name, count weights; little-endian 32-bit.
//
// Reads one record at `offset` of the bytes and moves `offset` past it; false (offset unchanged) when the
// record runs past the end or is not a valid kernel.
bool ReadKernelRecord(const uint8_t* bytes, size_t size, size_t& offset, bool wideNames, KERNAL& out);
// Every record of a file, in order; reading stops at the first damaged record (the records before it are
// kept). A negative count or a file shorter than its count yields what was read.
std::vector<KERNAL> ReadKernelFile(const uint8_t* bytes, size_t size);
// The file of the current form (with the marker and UTF-16 names).
std::vector<uint8_t> WriteKernelFile(const std::vector<KERNAL>& kernels);
