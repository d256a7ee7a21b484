/*
 * Hands each filter call with its arguments unchanged to the image-processing library's own
 * function and returns that function's result as it came. FilterLibrary() chooses the receiver
 * anew at each call: the substitute set last, or the forwarder when none is set.
 */
#include "filters/filter_library.h"

#include "picproc/picproc.h"

namespace filters {
namespace {

class Picproc final : public IFilterLibrary {
 public:
  int Nlm(void* d, float s, float c, int t, int w) override { return ipex_nlm(d, s, c, t, w); }
  int Bm3d(void* d, float s, int t, int w) override { return ipex_bm3d(d, s, t, w); }
  int Bilateral(void* d, int v, int s) override { return ipex_bilateral(d, v, s); }
  int Clahe(void* d, int s) override { return ipex_clahe(d, s); }
  int UnsharpMask(void* d, int r, int t, int a) override { return ipex_unsharp_mask(d, r, t, a); }
  int Llc(void* d, int l) override { return ipex_llc(d, l); }
  int EdgePreservingSmooth(void* d, int k, int s, int r) override { return ipex_edgepreservingsmooth(d, k, s, r); }
  int DetailEnhance(void* d, int s, int r) override { return ipex_detailenhance(d, s, r); }
  int Awf(void* d) override { return ipex_awf(d); }
  int LaplacianSharpen(void* d) override { return ipex_laplaciansharp(d); }
  int Amsr(void* d) override { return ipex_amsr(d); }
  int Deinterlace(void* d) override { return ipex_deinterlace(d); }
};

// Not owned: whoever sets a substitute keeps it alive until it is replaced or reset to null. No
// lock guards the pointer and filters read it on worker threads, so swap it only while no filter
// runs.
IFilterLibrary* g_library = nullptr;

}  // namespace

IFilterLibrary& FilterLibrary() {
  static Picproc real;
  return g_library ? *g_library : real;
}

void SetFilterLibrary(IFilterLibrary* library) { g_library = library; }

}  // namespace filters
