/*
 * Sends segmentation calls to one current library object, the real ipex_segm functions or a
 * substitute, and builds counting on it. Init yields a handle, Param counts with a block and
 * yields the image, and Result reads the records of that count, so they run in this order. A
 * SegmHandle ends its handle through whichever library is current at that moment, so a substitute
 * stays in place until its handles are gone.
 */
#include "count/segm_library.h"

#include <cstdlib>
#include <cstring>

#include "picproc/picproc.h"

namespace count {
namespace {

// The block handed over 8-aligned: the library reads its doubles by reference, and the packed layout alone
// gives them only 4.
struct Aligned {
  explicit Aligned(const IpexSegmParams& p) : block(p) {}
  alignas(8) IpexSegmParams block;
};

class Picproc final : public ISegmLibrary {
 public:
  void* Init(const void* dib, int mode) override { return ipex_segm_init(dib, mode); }
  int Cube(void* h, const IpexSegmParams& p, void* dib) override {
    const Aligned a(p);
    return ipex_segm_cube(h, &a.block, dib);
  }
  int HistogramRgb(void* h, uint32_t* rows, int* a, int* b, int* c) override {
    return ipex_segm_histogram_rgb(h, rows, a, b, c);
  }
  int HistogramHsv(void* h, uint32_t* rows, int* a, int* b, int* c) override {
    return ipex_segm_histogram_hsv(h, rows, a, b, c);
  }
  int Binary(void* h, const IpexSegmParams& p, void* dib) override {
    const Aligned a(p);
    return ipex_segm_binary(h, &a.block, dib);
  }
  int Pos(void* h, int x, int y, int n, int* a, int* b, int* c) override { return ipex_segm_pos(h, x, y, n, a, b, c); }
  void* Param(void* h, const IpexSegmParams& p) override {
    const Aligned a(p);
    return ipex_segm_param(h, &a.block);
  }
  std::vector<SegmResult> Result(void* h) override {
    IpexSegmResult* array = nullptr;
    const int n = ipex_segm_result(h, &array);
    std::vector<SegmResult> out;
    if (n > 0 && array) out.assign(array, array + n);
    // Runs also when n is zero or negative, so an array is released even if no record was taken
    // from it; free accepts null.
    std::free(array);
    return out;
  }
  void Fini(void* h) override { ipex_segm_fini(h); }
};

ISegmLibrary* g_library = nullptr;

}  // namespace

ISegmLibrary& SegmLibrary() {
  static Picproc real;
  return g_library ? *g_library : real;
}

void SetSegmLibrary(ISegmLibrary* library) { g_library = library; }

uint32_t PackedPixel(void* handle, int x, int y, int neighbourhood) {
  if (!handle) return 0xFF000000u;
  int a = -1, b = -1, c = -1;
  SegmLibrary().Pos(handle, x, y, neighbourhood, &a, &b, &c);
  // A channel still at -1 was not filled in. Channels 10, 20 and 30 pack to 0x001E140A; the top
  // byte stays 0, so no real pixel equals 0xFF000000.
  if (a < 0 || b < 0 || c < 0) return 0xFF000000u;
  return static_cast<uint32_t>(a & 0xFF) | static_cast<uint32_t>(b & 0xFF) << 8 | static_cast<uint32_t>(c & 0xFF) << 16;
}

SegmHandle& SegmHandle::operator=(SegmHandle&& o) noexcept {
  if (this != &o) reset(o.release());
  return *this;
}

void SegmHandle::reset(void* h) {
  if (h_ && h_ != h) SegmLibrary().Fini(h_);
  h_ = h;
}

bool Recount(CountRun& run, const IpexSegmParams& params) {
  if (!run.handle) return false;
  void* image = SegmLibrary().Param(run.handle.get(), params);
  if (!image) return false;
  // Reached only with a new image, so a failed recount leaves the run's former image and records
  // in place.
  run.image = PackedDib::Adopt(image);
  run.records = SegmLibrary().Result(run.handle.get());
  return true;
}

CountRun CountImage(const void* dib, int mode, const IpexSegmParams& params) {
  CountRun run;
  run.handle.reset(SegmLibrary().Init(dib, mode));
  // A null handle from Init also ends here; a handle whose count failed is released with the local
  // run.
  if (!Recount(run, params)) return {};
  return run;
}

}  // namespace count
