// The filter sheet's settings and the operations its pages choose: what the sample of a page shows and what
// Apply does to the view's image are the same call on the engine.
#pragma once

#include "imageops/kernel.h"

namespace imagecmd {

enum FilterPage { kEnhancePage = 0, kEdgePage = 1, kMorPage = 2, kKerPage = 3 };

// Passes and strength, shared by every page.
struct SharedFilterValues {
  int passes = 1, strength = 1;
};
struct EnhanceValues {
  int filter = 0;    // 0 low pass .. 8 rank
  int size = 0;      // 0..2: 3, 5, 7 (5, 7, 9 for high gauss)
  int window = 128;  // local equalisation window
  int rank = 50;     // percent
  int local = 0;     // 1: local equalisation
  int mapping = 0;   // 0 linear, 1 log, 2 exp, 3 best fit
};
struct EdgeValues {
  int filter = 0;  // 0 Sobel .. 6 vertical
  int size = 0;
};
struct MorValues {
  int filter = 0;   // 0 erode .. 9 watershed
  int element = 0;  // 0 2x2 square .. 6 11x11 circle
  int size = 0;
  int threshold = 50;
};
struct KernelValues {
  int kind = 0;       // 0 convolution, 1 morphological
  int operation = 0;  // morphological: 0 erode, 1 dilate, 2 open, 3 close
  int convolution = 0, morphological = 0;  // selected list entries
};

// What a page shows when it opens: the stored values with the page's defaults, kept within their ranges
// (the kernel page lets strength reach 100).
SharedFilterValues LoadShared(bool kernelPage = false);
EnhanceValues LoadEnhance();
EdgeValues LoadEdge();
MorValues LoadMor();
KernelValues LoadKernelValues();
void SaveShared(const SharedFilterValues& v);
void SaveEnhance(const EnhanceValues& v);
void SaveEdge(const EdgeValues& v);
void SaveMor(const MorValues& v);
void SaveKernelValues(const KernelValues& v);

// What the samples and Apply use: the stored values with their own defaults (strength 10, window 56), not
// clamped.
SharedFilterValues StoredShared();
EnhanceValues StoredEnhance();
EdgeValues StoredEdge();
MorValues StoredMor();

// The stored page last shown ("Share_Data"/"CurrentPage", default 0).
int StoredFilterPage();
void StoreFilterPage(int page);

// The page's operation on the image; false when it chose none or the engine changed nothing. Flatten and
// Variance are offered without an operation.
bool RunEnhance(void* dib, const EnhanceValues& v, const SharedFilterValues& s);
bool RunEdge(void* dib, const EdgeValues& v, const SharedFilterValues& s);
bool RunMor(void* dib, const MorValues& v, const SharedFilterValues& s);
// The kernel page's: the kernel (null: none chosen) by convolution or by the morphological operation.
bool RunKernel(void* dib, const KERNAL* kernel, const KernelValues& v, const SharedFilterValues& s);
// The page's operation with the stored values (pages 0..2).
bool RunStoredPage(int page, void* dib);

// The built-in kernel a size-bearing filter uses, by name and size choice; null outside the choices.
const KERNAL* SizedKernel(const char16_t* stem, int size, int firstSide = 3);

// The sample's origin after a drag by (dx, dy) screen pixels over a control w × h on an image iw × ih: it
// moves only along a side where the image is larger than the control, and stays inside the image.
struct SampleOrigin {
  int x = 0, y = 0;
};
SampleOrigin DragSample(SampleOrigin o, int dx, int dy, int w, int h, int iw, int ih);

}  // namespace imagecmd
