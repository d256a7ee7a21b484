// Geometry: exact and sampled rotation, resizing, cropping.
#include <cmath>
#include <cstring>

#include "imageops/dib_rows.h"
#include "imageops/engine.h"
#include "imageops/fast.h"

using namespace imageops;

namespace {

// While null, every resize goes to the fast body.
ResizeLibraryFn g_resizeLibrary = nullptr;

}  // namespace

// Cubic interpolation weight at distance t. It is 1 at 0 and 0 at 1 and 2, so samples on the grid
// keep their value; halfway, the four weights -0.125, 0.625, 0.625 and -0.125 sum to 1.
float CubicWeight(float t) {
  const float a = std::fabs(t);
  if (a < 1) return 1.0f - 2.0f * a * a + a * a * a;
  if (a < 2) return 4.0f - 8.0f * a + 5.0f * a * a - a * a * a;
  return 0.0f;
}

void SetResizeLibrary(ResizeLibraryFn fn) { g_resizeLibrary = fn; }

int DibRotate90(void** pdib) { return fast::DibRotateExact(pdib, 90); }
int DibRotate180(void** pdib) { return fast::DibRotateExact(pdib, 180); }
int DibRotate270(void** pdib) { return fast::DibRotateExact(pdib, 270); }

int DibRotate(void** pdib, float angle, int quality) { return fast::DibRotate(pdib, angle, quality); }

// Tries the installed library first for 24-bit images with method 1 or 2. When that path does not
// apply or fails, *pdib is still the untouched source and the fast body takes over.
int DibResize(void** pdib, int newWidth, int newHeight, int method) {
  if (!pdib || !*pdib) return NoImage();
  const Rows s(*pdib);
  if (newWidth == s.width && newHeight == s.height) return Fail("the size is the image's: nothing changes");
  if (s.bits == 24 && g_resizeLibrary && newWidth > 0 && newHeight > 0 && (method == 1 || method == 2)) {
    // The header, the table its colour count names and rows of the new size for the library to fill.
    BITMAPINFOHEADER h;
    std::memcpy(&h, *pdib, sizeof h);
    h.biWidth = newWidth;
    h.biHeight = newHeight;
    // Computed in 64 bits, so the limit is tested before anything is allocated.
    const uint64_t pixels = uint64_t{DibStride(&h)} * static_cast<uint64_t>(newHeight);
    if (pixels <= kDibMaxPixelBytes) {
      const size_t head = 40 + 4u * DibColorCount(*pdib);
      Block b(static_cast<uint8_t*>(std::calloc(1, head + pixels)));
      if (b) {
        std::memcpy(b.get(), *pdib, head);
        ScaleHeader(h, *DibHeader(*pdib));
        // Must follow the copy of head, which brings in the old header with the old size.
        std::memcpy(b.get(), &h, sizeof h);
        if (g_resizeLibrary(*pdib, b.get(), 0) >= 0) {
          // The source is freed only after the library succeeds; other copies of the old pointer
          // are then invalid.
          std::free(*pdib);
          *pdib = b.release();
          return 1;
        }
      }
    }
  }
  return fast::DibResize(pdib, newWidth, newHeight, method);
}

int DibCrop(void** pdib, const RECT& rc) {
  if (!pdib || !*pdib) return NoImage();
  const Rows s(*pdib);
  if (s.bits != 1 && s.bits != 4 && s.bits != 8 && s.bits != 24) return DepthNotTaken(s.bits, "1, 4, 8 and 24 bits");
  // Right and bottom are inclusive here: left 2 and right 5 give a width of 4.
  if (!(0 <= rc.left && rc.left <= rc.right && rc.right < s.width && 0 <= rc.top && rc.top <= rc.bottom &&
        rc.bottom < s.height))
    return Fail("the rectangle is not inside the image");
  BITMAPINFOHEADER h;
  std::memcpy(&h, *pdib, sizeof h);
  h.biWidth = rc.right - rc.left + 1;
  h.biHeight = rc.bottom - rc.top + 1;
  const size_t head = 40 + 4u * DibColorCount(*pdib);
  const size_t pixels = static_cast<size_t>(DibStride(&h)) * static_cast<size_t>(h.biHeight);
  Block b(static_cast<uint8_t*>(std::calloc(1, head + pixels)));
  if (!b) return NoMemory();
  std::memcpy(b.get(), *pdib, head);
  std::memcpy(b.get(), &h, sizeof h);
  const Rows d(b.get());
  for (int r = 0; r < d.height; ++r) {
    // Rows are stored bottom up, so output row 0 is the rectangle's bottom line: with height 10
    // and bottom 7, it reads stored row 2.
    const uint8_t* in = s.row(s.height - 1 - rc.bottom + r);
    uint8_t* out = d.row(r);
    if (s.bits >= 8) {
      const size_t bpp = static_cast<size_t>(s.bits / 8);
      std::memcpy(out, in + bpp * static_cast<size_t>(rc.left), bpp * static_cast<size_t>(d.width));
    } else {
      // Below 8 bits, rc.left can fall inside a byte, so pixels move one index at a time. The
      // colour table came along with head, so indices keep their colours.
      for (int x = 0; x < d.width; ++x) SetIndexAt(out, x, s.bits, IndexAt(in, rc.left + x, s.bits));
    }
  }
  std::free(*pdib);
  *pdib = b.release();
  return 1;
}
