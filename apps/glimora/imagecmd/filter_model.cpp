/*
 * Keeps the filter pages' choices in the settings and turns them into calls on the image engine.
 * The Load functions read values for showing a page, the Save functions write them back, and the
 * Stored functions read the same entries raw with their own defaults. RunStoredPage feeds the raw
 * values to the Run function of a page. Since those values may be out of range, the Run functions
 * check the choices they use to index a table or name a kernel, and return false for an unknown
 * filter.
 */
#include "imagecmd/filter_model.h"

#include <algorithm>

#include "image/dib.h"
#include "imagecmd/settings.h"
#include "imageops/engine.h"

namespace imagecmd {

namespace {

constexpr const char16_t* kShared = u"Share_Data";
constexpr const char16_t* kEnhance = u"Enhance_Page";
constexpr const char16_t* kEdge = u"Edge_Page";
constexpr const char16_t* kMor = u"Morphological_Page";
constexpr const char16_t* kKernel = u"Kernel_Page";

// Settings are kept as DWORD, so values are cast both ways; a stored -1 comes back as -1. No range
// is applied.
int Raw(const char16_t* subkey, const char16_t* name, int fallback) {
  return static_cast<int>(ReadSetting(subkey, name, static_cast<DWORD>(fallback)));
}
void Put(const char16_t* subkey, const char16_t* name, int value) { WriteSetting(subkey, name, static_cast<DWORD>(value)); }

}  // namespace

SharedFilterValues LoadShared(bool kernelPage) {
  // All pages share one strength entry, but its upper limit depends on the page: 60 saved from the
  // kernel page is beyond the limit of 10 used for the others.
  return {ReadClampedSetting(kShared, u"Passes", 1, 1, 10), ReadClampedSetting(kShared, u"Strength", 1, 1, kernelPage ? 100 : 10)};
}

EnhanceValues LoadEnhance() {
  EnhanceValues v;
  // The filter and the local switch are read without limits, while the values beside them are kept
  // in range.
  v.filter = Raw(kEnhance, u"FilterType", 0);
  v.size = ReadClampedSetting(kEnhance, u"StructType", 0, 0, 2);
  v.window = ReadClampedSetting(kEnhance, u"WindowSize", 128, 1, 256);
  v.rank = ReadClampedSetting(kEnhance, u"MedianRank", 50, 1, 100);
  v.local = Raw(kEnhance, u"LocalEqualizeOrNot", 0);
  v.mapping = ReadClampedSetting(kEnhance, u"LocalEqualizeSelection", 0, 0, 3);
  return v;
}

EdgeValues LoadEdge() { return {Raw(kEdge, u"FilterType", 0), ReadClampedSetting(kEdge, u"StructType", 0, 0, 2)}; }

MorValues LoadMor() {
  // The values fill the struct by position, so this order must follow its fields: StructTypeOne is
  // the element and StructTypeTwo the size.
  return {Raw(kMor, u"FilterType", 0), Raw(kMor, u"StructTypeOne", 0), Raw(kMor, u"StructTypeTwo", 0),
          ReadClampedSetting(kMor, u"Threshold", 50, 1, 100)};
}

KernelValues LoadKernelValues() {
  // FilterType holds the kind (convolution or morphological) and KerFilterType the operation
  // within the morphological kind. The order must match the struct's fields.
  return {Raw(kKernel, u"FilterType", 0), Raw(kKernel, u"KerFilterType", 0), Raw(kKernel, u"ConvoluteStruct", 0),
          Raw(kKernel, u"MorphologicalStruct", 0)};
}

void SaveShared(const SharedFilterValues& v) {
  Put(kShared, u"Passes", v.passes);
  Put(kShared, u"Strength", v.strength);
}

void SaveEnhance(const EnhanceValues& v) {
  Put(kEnhance, u"FilterType", v.filter);
  Put(kEnhance, u"StructType", v.size);
  Put(kEnhance, u"WindowSize", v.window);
  Put(kEnhance, u"MedianRank", v.rank);
  Put(kEnhance, u"LocalEqualizeOrNot", v.local);
  Put(kEnhance, u"LocalEqualizeSelection", v.mapping);
}

void SaveEdge(const EdgeValues& v) {
  Put(kEdge, u"FilterType", v.filter);
  Put(kEdge, u"StructType", v.size);
}

void SaveMor(const MorValues& v) {
  Put(kMor, u"FilterType", v.filter);
  Put(kMor, u"StructTypeOne", v.element);
  Put(kMor, u"StructTypeTwo", v.size);
  Put(kMor, u"Threshold", v.threshold);
}

void SaveKernelValues(const KernelValues& v) {
  Put(kKernel, u"FilterType", v.kind);
  Put(kKernel, u"KerFilterType", v.operation);
  Put(kKernel, u"ConvoluteStruct", v.convolution);
  Put(kKernel, u"MorphologicalStruct", v.morphological);
}

SharedFilterValues StoredShared() { return {Raw(kShared, u"Passes", 1), Raw(kShared, u"Strength", 10)}; }

EnhanceValues StoredEnhance() {
  // Filled by position: filter, size, window, rank, local, mapping. Reordering the struct's fields
  // would silently mix up the settings.
  return {Raw(kEnhance, u"FilterType", 0), Raw(kEnhance, u"StructType", 0),        Raw(kEnhance, u"WindowSize", 56),
          Raw(kEnhance, u"MedianRank", 50), Raw(kEnhance, u"LocalEqualizeOrNot", 0), Raw(kEnhance, u"LocalEqualizeSelection", 0)};
}

EdgeValues StoredEdge() { return {Raw(kEdge, u"FilterType", 0), Raw(kEdge, u"StructType", 0)}; }

MorValues StoredMor() {
  return {Raw(kMor, u"FilterType", 0), Raw(kMor, u"StructTypeOne", 0), Raw(kMor, u"StructTypeTwo", 0), Raw(kMor, u"Threshold", 50)};
}

int StoredFilterPage() { return Raw(kShared, u"CurrentPage", 0); }
void StoreFilterPage(int page) { Put(kShared, u"CurrentPage", page); }

const KERNAL* SizedKernel(const char16_t* stem, int size, int firstSide) {
  if (size < 0 || size > 2) return nullptr;
  // Each size step adds 2 to the side: stem lopass with size 1 looks up "lopass 5x5", and higauss,
  // starting at 5, with size 2 looks up "higauss 9x9".
  const int side = firstSide + 2 * size;
  return BuiltinKernelNamed(Format(u"%s %dx%d", WString(stem), side, side));
}

namespace {

bool Convolve(void* dib, const KERNAL* k, const SharedFilterValues& s) {
  // A null kernel, as SizedKernel returns for a size outside 0..2, ends here as false without
  // reaching the engine.
  return k && DibConvolve(dib, k, s.passes, s.strength) == 1;
}

}  // namespace

bool RunEnhance(void* dib, const EnhanceValues& v, const SharedFilterValues& s) {
  // The side is 3, 5 or 7, or 0 for a size out of range. The rank filters below test it and give
  // up on 0.
  const int side = v.size >= 0 && v.size <= 2 ? 3 + 2 * v.size : 0;
  switch (v.filter) {
    case 0: return Convolve(dib, SizedKernel(u"lopass", v.size), s);
    case 1: return Convolve(dib, SizedKernel(u"hipass", v.size), s);
    case 2: return Convolve(dib, SizedKernel(u"gauss", v.size), s);
    case 3: return Convolve(dib, SizedKernel(u"higauss", v.size, 5), s);
    case 4: {
      // Both tables are indexed by the mapping and must keep the same order: linear, log, exp,
      // best fit.
      static int (*const global[4])(void*) = {DibEqualizeLinear, DibEqualizeLog, DibEqualizeExp, DibEqualizeBestFit};
      static int (*const local[4])(void*, int) = {DibEqualizeLocalLinear, DibEqualizeLocalLog, DibEqualizeLocalExp,
                                                   DibEqualizeLocalBestFit};
      // Must come before the table lookup, because a stored mapping is not clamped. Only the local
      // versions take the window size.
      if (v.mapping < 0 || v.mapping > 3) return false;
      return (v.local ? local[v.mapping](dib, v.window) : global[v.mapping](dib)) == 1;
    }
    case 5: return Convolve(dib, SizedKernel(u"unsharp", v.size), s);
    // Filter 7 is the rank filter fixed at 50 percent, the median; filter 8 uses the chosen rank.
    // Neither uses the strength.
    case 7: return side && DibRankFilter(dib, side, s.passes, 50) == 1;
    case 8: return side && DibRankFilter(dib, side, s.passes, v.rank) == 1;
    default: return false;  // 6 flatten: offered without an operation
  }
}

bool RunEdge(void* dib, const EdgeValues& v, const SharedFilterValues& s) {
  switch (v.filter) {
    // Sobel and Roberts take only the image, so passes, strength and size have no effect on them.
    case 0: return DibSobel(dib) == 1;
    case 1: return DibRoberts(dib) == 1;
    // The trailing space is part of the name being looked up. This kernel comes in one size, so
    // v.size is ignored.
    case 2: return Convolve(dib, BuiltinKernelNamed(u"sculpt "), s);
    case 3: return Convolve(dib, SizedKernel(u"laplace", v.size), s);
    case 5: return Convolve(dib, SizedKernel(u"horzedge", v.size), s);
    case 6: return Convolve(dib, SizedKernel(u"vertedge", v.size), s);
    default: return false;  // 4 variance: offered without an operation
  }
}

bool RunMor(void* dib, const MorValues& v, const SharedFilterValues& s) {
  // The null test must come before the header is read for the bit depth in the call below.
  if (!dib || v.filter < 0 || v.filter > 9) return false;
  return DibMorphology(dib, DibHeader(dib)->biBitCount, s.passes, s.strength, v.element, v.size, v.filter, v.threshold) == 1;
}

bool RunKernel(void* dib, const KERNAL* k, const KernelValues& v, const SharedFilterValues& s) {
  if (!dib || !k || !KernelIsValid(*k)) return false;
  // Convolution is handed over before the depth check, so the limit to 8 and 24 bits applies only
  // to the morphological operations. Any kind other than 0 is treated as morphological.
  if (v.kind == 0) return Convolve(dib, k, s);
  const int bits = DibHeader(dib)->biBitCount;
  if (bits != 8 && bits != 24) return false;
  const bool grey = bits == 8;
  switch (v.operation) {
    case 0:
      // Erode and dilate take the kernel's points and count, while open and close take the kernel
      // itself. All four use the passes but not the strength.
      return (grey ? DibErodeGrey : DibErodeColor)(dib, k->points.data(), k->count, s.passes, Border::kInside) == 1;
    case 1:
      return (grey ? DibDilateGrey : DibDilateColor)(dib, k->points.data(), k->count, s.passes, Border::kInside) == 1;
    case 2: return (grey ? DibOpenGrey : DibOpenColor)(dib, k, s.passes, Border::kInside) == 1;
    case 3: return (grey ? DibCloseGrey : DibCloseColor)(dib, k, s.passes, Border::kInside) == 1;
    default: return false;
  }
}

bool RunStoredPage(int page, void* dib) {
  switch (page) {
    case kEnhancePage: return RunEnhance(dib, StoredEnhance(), StoredShared());
    case kEdgePage: return RunEdge(dib, StoredEdge(), StoredShared());
    case kMorPage: return RunMor(dib, StoredMor(), StoredShared());
    // The kernel page ends here too, since RunKernel needs a kernel that the stored numbers alone
    // do not supply.
    default: return false;
  }
}

SampleOrigin DragSample(SampleOrigin o, int dx, int dy, int w, int h, int iw, int ih) {
  // A side where the whole image fits in the control cannot be dragged. If neither side can move,
  // the origin is returned as it came.
  if (w >= iw) dx = 0;
  if (h >= ih) dy = 0;
  if (dx == 0 && dy == 0) return o;
  auto move = [](int at, int d, int side, int image) {
    // The origin moves against the drag, so the image follows the pointer. With side 40 on an
    // image of 100 and origin 50, a drag of -20 gives 70, which is pulled back to 60; a drag of 80
    // gives -30, which becomes 0.
    at -= d;
    if (at > 0 && at + side > image) at = image - side;
    return std::max(at, 0);
  };
  return {move(o.x, dx, w, iw), move(o.y, dy, h, ih)};
}

}  // namespace imagecmd
