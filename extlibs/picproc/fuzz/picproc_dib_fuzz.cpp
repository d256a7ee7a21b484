// The library's calls on DIBs a caller may hand it: a header the image engine's check accepts, with any
// pixels, and arguments from the input's first bytes (in and out of their ranges). Every call on its own
// block of exactly the content, so that a read or write past it is caught; whatever the call answers, it
// must not leave the block, hang or crash, and a new image it gives must be a sound DIB.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "image/dib.h"
#include "picproc/picproc.h"

namespace {

struct Args {
  uint8_t b[8];
  int Small(int i, int lo, int hi) const { return lo + b[i] % (hi - lo + 1); }
};

template <typename F>
void OnCopy(const PackedDib& d, F f) {
  PackedDib copy = PackedDib::CopyOf(d.get());
  if (copy) f(copy.get());
}

void Made(void* dib) {
  if (!dib) return;
  if (!DibIsValid(dib, DibContentSize(dib))) std::abort();
  std::free(dib);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = [] { return ipex_init(nullptr, nullptr) == IPEX_OK; }();
  (void)started;
  if (size < sizeof(Args) + 40) return 0;
  Args a;
  std::memcpy(a.b, data, sizeof a.b);
  // The bytes behind the arguments in a block of their own size, as a caller's image.
  const size_t n = size - sizeof a.b;
  void* block = std::malloc(n);
  std::memcpy(block, data + sizeof a.b, n);
  if (!DibIsValid(block, n) || static_cast<uint64_t>(DibHeader(block)->biWidth) * DibHeader(block)->biHeight > 4096) {
    std::free(block);
    return 0;
  }
  const PackedDib d = PackedDib::CopyOf(block);
  std::free(block);
  if (!d) return 0;

  OnCopy(d, [&](void* p) { ipex_nlm(p, a.Small(0, -1, 30), a.Small(1, -1, 30), a.Small(2, 0, 9), a.Small(3, 0, 21)); });
  OnCopy(d, [&](void* p) { ipex_bm3d(p, a.Small(0, 0, 40), 1 << a.Small(1, 0, 6), a.Small(3, 0, 40)); });
  OnCopy(d, [&](void* p) { ipex_bilateral(p, a.Small(0, 0, 11), a.Small(1, 0, 101)); });
  OnCopy(d, [&](void* p) { ipex_clahe(p, a.Small(2, 0, 201)); });
  OnCopy(d, [&](void* p) { ipex_unsharp_mask(p, a.Small(0, 0, 6), a.Small(1, 0, 255), a.Small(2, 0, 255)); });
  OnCopy(d, [&](void* p) { ipex_llc(p, a.Small(3, 0, 101)); });
  OnCopy(d, [&](void* p) { ipex_edgepreservingsmooth(p, a.Small(4, 0, 3), a.Small(5, 0, 201), a.Small(6, 0, 101)); });
  OnCopy(d, [&](void* p) { ipex_detailenhance(p, a.Small(5, 0, 201), a.Small(6, 0, 101)); });
  OnCopy(d, [](void* p) { ipex_awf(p); });
  OnCopy(d, [](void* p) { ipex_laplaciansharp(p); });
  OnCopy(d, [](void* p) { ipex_amsr(p); });
  OnCopy(d, [](void* p) { ipex_deinterlace(p); });

  // Resized into a 24-bit destination of a size from the arguments.
  if (PackedDib to = PackedDib::Create(a.Small(4, 1, 40), a.Small(5, 1, 40), 24)) picproc_resize(d.get(), to.get(), 0);

  const void* pair[2] = {d.get(), d.get()};
  Made(ipex_hdr(pair, 2));

  if (void* h = ipex_segm_init(d.get(), a.Small(7, 0, 6))) {
    IpexSegmParams p{};
    for (int i = 0; i < 3; ++i) {
      p.value[i] = a.Small(i, 0, 255);
      p.span[i] = a.Small(i + 3, 0, 255);
    }
    p.outlineStyle = a.Small(6, 0, 2);
    p.withHoles = a.b[7] & 1;
    p.approximation = a.Small(7, 0, 2);
    p.areaMax = 1e9;
    p.perimeterMax = 1e9;
    uint32_t rows[3 * 256];
    int t[3];
    ipex_segm_histogram_rgb(h, rows, &t[0], &t[1], &t[2]);
    ipex_segm_histogram_hsv(h, rows, &t[0], &t[1], &t[2]);
    ipex_segm_pos(h, a.Small(0, -2, 40), a.Small(1, -2, 40), a.Small(2, 0, 3), &t[0], &t[1], &t[2]);
    OnCopy(d, [&](void* img) {
      p.cubeOperation = a.Small(4, -1, 4);
      ipex_segm_cube(h, &p, img);
      ipex_segm_binary(h, &p, img);
    });
    Made(ipex_segm_param(h, &p));
    IpexSegmResult* r = nullptr;
    if (ipex_segm_result(h, &r) >= 0) std::free(r);
    ipex_segm_fini(h);
  }
  return 0;
}
