// The library's calls on DIBs a caller may hand it: a header the one check of a DIB accepts, with any
// pixels, and arguments from the input's first bytes (in and out of their ranges). Every call on its own
// block of exactly the content, so that a read or write past it is caught; whatever the call answers, it
// must not leave the block, hang or crash, and a new image it gives must be a sound DIB.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "picfile/dib_layout.h"
#include "picproc/picproc.h"

namespace {

struct Args {
  uint8_t b[8];
  int Small(int i, int lo, int hi) const { return lo + b[i] % (hi - lo + 1); }
};

// A block of exactly the content of a DIB.
struct Block {
  void* p = nullptr;
  explicit Block(size_t n) : p(std::malloc(n)) {}
  ~Block() { std::free(p); }
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
  void* get() const { return p; }
};

size_t ContentOf(const void* dib) { return static_cast<size_t>(dib_layout::ContentSizeOf(dib)); }

template <typename F>
void OnCopy(const Block& d, F f) {
  Block copy(ContentOf(d.get()));
  if (!copy.get()) return;
  std::memcpy(copy.get(), d.get(), ContentOf(d.get()));
  f(copy.get());
}

void Made(void* dib) {
  if (!dib) return;
  if (!dib_layout::IsValid(dib, ContentOf(dib))) std::abort();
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
  {
    Block given(n);
    std::memcpy(given.get(), data + sizeof a.b, n);
    if (!dib_layout::IsValid(given.get(), n)) return 0;
    const dib_layout::Header h = dib_layout::ReadHeader(given.get());
    if (static_cast<uint64_t>(h.width) * static_cast<uint64_t>(h.height) > 4096) return 0;
  }
  Block d(ContentOf(data + sizeof a.b));
  if (!d.get()) return 0;
  std::memcpy(d.get(), data + sizeof a.b, ContentOf(data + sizeof a.b));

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
  const int toWidth = a.Small(4, 1, 40), toHeight = a.Small(5, 1, 40);
  Block to(static_cast<size_t>(dib_layout::ContentSize(toWidth, toHeight, 24, 0)));
  if (to.get()) {
    std::memset(to.get(), 0, static_cast<size_t>(dib_layout::ContentSize(toWidth, toHeight, 24, 0)));
    dib_layout::FillHeader(to.get(), toWidth, toHeight, 24);
    picproc_resize(d.get(), to.get(), 0);
  }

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
